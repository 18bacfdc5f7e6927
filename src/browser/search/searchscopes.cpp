/*
 * Lists the volumes a user can search from the platform mount table plus the audio CDs the desktop
 * shows under gvfs, turns them into scope-menu rows, and builds search requests. MountedVolumes
 * runs when the menu is filled and again through FindVolume when a search starts. A function set
 * with SetVolumesHook replaces the system listing for both calls.
 */
#include "browser/search/searchscopes.h"

#include "platform/cdvolume.h"
#include "platform/folders.h"
#include "platform/mounts.h"

#include <QDir>
#include <QStandardPaths>
#include <pugixml.hpp>

namespace {

// A function-local static: it lives across calls and stays empty until SetVolumesHook sets it, so
// MountedVolumes falls through to the system listing.
std::function<QList<VolumeInfo>()>& VolumesHook()
{
    static std::function<QList<VolumeInfo>()> hook;
    return hook;
}

// Audio CDs that the desktop's file system layer shows as folders of tracks.
QList<VolumeInfo> DesktopAudioCDs()
{
    QList<VolumeInfo> found;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QDir gvfs(runtime + QStringLiteral("/gvfs"));
    // With no runtime location the path would be just "/gvfs"; the isEmpty check returns nothing
    // in that case.
    if (runtime.isEmpty() || !gvfs.exists())
        return found;
    // Each cdda:* folder becomes a volume typed "cdda" with no device, which IsAudioCD recognises
    // by that type.
    for (const QString& name : gvfs.entryList({"cdda:*"}, QDir::Dirs | QDir::NoDotAndDotDot))
        found.append({gvfs.filePath(name), QStringLiteral("cdda"), QString()});
    return found;
}

QString VolumeName(const QString& mountPoint)
{
    const int slash = mountPoint.lastIndexOf(u'/');
    // The last path segment: "/media/.hidden" gives ".hidden", which Rows skips; a mount point
    // with no slash is returned whole.
    return slash < 0 ? mountPoint : mountPoint.mid(slash + 1);
}

} // namespace

namespace SearchScopes {

void SetVolumesHook(std::function<QList<VolumeInfo>()> hook)
{
    VolumesHook() = std::move(hook);
}

QList<VolumeInfo> MountedVolumes()
{
    if (VolumesHook())
        return VolumesHook()();
    QList<VolumeInfo> volumes;
    // The mount table tells each volume's kind and device without asking the
    // volume, which may be a share that stopped answering.
    const QList<Platform::Mount> mounts = Platform::Mounts();
    for (const QString& mountPoint : Platform::Volumes(mounts)) {
        const std::optional<Platform::Mount> mount = Platform::MountOf(mountPoint, mounts);
        // A mount point missing from the table still gets a row with empty type and device, so
        // IsCDROM can judge it only by its mount point.
        volumes.append({mountPoint, mount ? QString::fromUtf8(mount->type) : QString(),
                        mount ? mount->device : QString()});
    }
    volumes += DesktopAudioCDs();
    return volumes;
}

QList<SearchScopeRow> Rows(const QList<VolumeInfo>& volumes)
{
    QList<SearchScopeRow> rows{
        {QStringLiteral("Search Favorites"), SearchRequest::Scope::Favorites, QString()},
        {QStringLiteral("Search My User Folder"), SearchRequest::Scope::Folder, QString()},
    };
    // Volume rows follow the two fixed rows in MountedVolumes' order; "/" has an empty last
    // segment and is kept.
    for (const VolumeInfo& volume : volumes)
        if (!VolumeName(volume.mountPoint).startsWith(u'.'))
            rows.append({QStringLiteral("Search ") + volume.mountPoint,
                         SearchRequest::Scope::Volume, volume.mountPoint});
    return rows;
}

std::optional<VolumeInfo> FindVolume(const QString& mountPoint)
{
    for (const VolumeInfo& volume : MountedVolumes())
        if (volume.mountPoint == mountPoint)
            return volume;
    return std::nullopt;
}

bool IsCDROM(const VolumeInfo& volume)
{
    return Platform::IsCDMount(volume.fsType, volume.device, volume.mountPoint);
}

bool IsAudioCD(const VolumeInfo& volume)
{
    // A path containing "/cdda:" also counts, so a gvfs track folder is an audio CD even without
    // the cdda type.
    if (volume.fsType == u"cdda" || volume.mountPoint.contains(QLatin1String("/cdda:")))
        return true;
    // A CD-ROM with nothing at its top level is searched as audio; a data CD with files is walked
    // as ordinary files.
    return IsCDROM(volume) && QDir(volume.mountPoint).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}

SearchRequest MakeRequest(const SearchScopeRow& row, const QString& text,
                          const pugi::xml_document& faves)
{
    SearchRequest request;
    request.scope = row.scope;
    request.text = text;
    if (row.scope == SearchRequest::Scope::Favorites) {
        // reset(faves) copies the document into a new one, so the worker owns a shared copy apart
        // from the live favourites.
        auto copy = std::make_shared<pugi::xml_document>();
        copy->reset(faves);
        request.faves = copy;
    } else if (row.scope == SearchRequest::Scope::Folder) {
        // The home folder is read when the request is made; row.path is empty for this row.
        request.path = QDir::homePath();
    } else {
        request.path = row.path;
    }
    return request;
}

} // namespace SearchScopes
