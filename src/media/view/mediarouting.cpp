#include "media/view/mediarouting.h"

#include "browser/commands/itemlook.h"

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
    // A folder whose disk or share does not answer at once is not waited
    // for: home answers.
    if (previous.path.isEmpty())
        return {home, QStringLiteral("folder")};
    if (const std::optional<ItemLook::Answer> look = ItemLook::Within(previous.path); look && look->folder)
        return previous;
    return {home, QStringLiteral("folder")};
}

} // namespace MediaRouting
