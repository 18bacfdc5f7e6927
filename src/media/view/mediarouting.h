#pragma once
// The routing rules of the selection: which branch of the right pane or the
// Browse page an item's kind takes, and which folder the Browse page keeps
// when showing a selection failed.
#include <QString>

namespace MediaRouting {

enum class Branch { Picture, Audio, Video, Folder, Nothing };

// "image", "audio", "video"; "volume", "ipod", "podfolder" and "folder" are
// one branch; every other kind shows nothing. Exact, case-sensitive texts.
Branch BranchFor(const QString& kind);

struct ListedFolder {
    QString path;
    QString kind;
};

// The folder listed after a failure: the one listed before the last folder
// change while it still exists, else the home folder (also when its disk or
// share does not answer within a few milliseconds).
ListedFolder FolderAfterFailure(const ListedFolder& previous, const QString& home);

} // namespace MediaRouting
