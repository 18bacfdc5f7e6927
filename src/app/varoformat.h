#pragma once
// Media-kind detection: every listed, shown or stored item gets a kind
// ("folder", "image", "audio", "video", "none", or empty for a hidden folder)
// and a format label ("JPEG", "MP3", "Folder", "None", ...), from the first
// match of one fixed expression of extensions in its name and, where the
// system has them, its classic type code. Nothing of the contents is read.
#include <QString>

namespace VaroFormat {

struct Kind {
    QString kind;
    QString label;       // empty when kind is empty
    bool failed = false; // the name could not be searched (report it on the GUI thread)
};

// Thread-safe; workers call it. Aliases are not resolved, existence and
// visibility are not consulted.
Kind Detect(const QString& path);

// The rules themselves, for a name, whether the item is a folder, and its
// four-character type code (empty when it has none, as on Linux).
Kind Classify(const QString& name, bool isFolder, const QString& typeCode);

// The alert texts for a failed detection.
inline constexpr char FailureMessage[] = "Error during file format detection.";
inline constexpr char FailureExplanation[] =
    "One of the listed filenames is either corrupt or incorrect.";

// GUI-thread callers only: the label of the item most recently classified
// through DetectShown (see varoformatui.h). Empty at start.
extern QString sftype;

} // namespace VaroFormat
