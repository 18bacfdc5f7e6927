#include "media/view/mediarouting.h"

#include <QFileInfo>

namespace MediaRouting {

Branch BranchFor(const QString& kind)
{
    if (kind == QLatin1String("image"))
        return Branch::Picture;
    if (kind == QLatin1String("audio"))
        return Branch::Audio;
    if (kind == QLatin1String("video"))
        return Branch::Video;
    if (kind == QLatin1String("volume") || kind == QLatin1String("ipod") || kind == QLatin1String("podfolder")
        || kind == QLatin1String("folder"))
        return Branch::Folder;
    return Branch::Nothing;
}

ListedFolder FolderAfterFailure(const ListedFolder& previous, const QString& home)
{
    if (!previous.path.isEmpty() && QFileInfo(previous.path).isDir())
        return previous;
    return {home, QStringLiteral("folder")};
}

} // namespace MediaRouting
