/*
 * Lists the volumes a user can search through QStorageInfo, keeping valid, ready mounts that
 * IsUserVolume accepts, then appends the audio CDs the desktop shows under gvfs. The list feeds
 * the scope-menu rows and is listed again by FindVolume when a search starts. A function set with
 * SetVolumesHook replaces the system listing, and MakeRequest turns a chosen row into a search
 * request.
 */
#include "browser/searchscopes.h"

#include <QDir>
#include <QStandardPaths>
#include <QStorageInfo>
#include <pugixml.hpp>

namespace {

// A function-local static: it lives across calls and stays empty until SetVolumesHook sets it.
std::function<QList<VolumeInfo>()>& VolumesHook()
{
    static std::function<QList<VolumeInfo>()> hook;
    return hook;
}

// System mounts (kernel interfaces, boot partitions, snap images) are no
// places a user looks for media.
bool IsUserVolume(const QStorageInfo& storage)
{
    const QString root = storage.rootPath();
    // The order matters: "/" and the media prefixes are accepted before the system prefixes are
    // checked, so "/run/media/usb" passes although it starts with "/run".
    if (root == u"/")
        return true;
    for (const char* prefix : {"/media/", "/run/media/", "/mnt/"})
        if (root.startsWith(QLatin1String(prefix)))
            return true;
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/snap"})
        if (root == QLatin1String(prefix) || root.startsWith(QLatin1String(prefix) + u'/'))
            return false;
    // Anything else, such as "/home" on its own partition, is kept only when a /dev/ device backs
    // it; a mount whose device is a name such as tmpfs is dropped.
    return storage.device().startsWith("/dev/");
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
    for (const QString& name : gvfs.entryList({"cdda:*"}, QDir::Dirs | QDir::NoDotAndDotDot))
        found.append({gvfs.filePath(name), QStringLiteral("cdda"), QString()});
    return found;
}

QString VolumeName(const QString& mountPoint)
{
    const int slash = mountPoint.lastIndexOf(u'/');
    // The last path segment: "/media/.hidden" gives ".hidden", which Rows skips.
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
    // Invalid or not-ready volumes are skipped before IsUserVolume sees them.
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes())
        if (storage.isValid() && storage.isReady() && IsUserVolume(storage))
            volumes.append({storage.rootPath(), QString::fromUtf8(storage.fileSystemType()),
                            QString::fromUtf8(storage.device())});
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
    static const QStringList types{"iso9660", "udf", "cdfs", "cdda"};
    // Matches by file system type or by a /dev/sr device, so both a gvfs cdda folder and a mounted
    // optical drive count.
    return types.contains(volume.fsType) || volume.device.startsWith("/dev/sr");
}

bool IsAudioCD(const VolumeInfo& volume)
{
    // Only the cdda type marks a desktop audio CD; the path itself is not examined.
    if (volume.fsType == u"cdda")
        return true;
    // A CD-ROM with no top-level entries is searched as audio; one with files is walked as
    // ordinary files.
    return IsCDROM(volume) && QDir(volume.mountPoint).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}

SearchRequest MakeRequest(const SearchScopeRow& row, const QString& text,
                          const pugi::xml_document& faves)
{
    SearchRequest request;
    request.scope = row.scope;
    request.text = text;
    if (row.scope == SearchRequest::Scope::Favorites) {
        auto copy = std::make_shared<pugi::xml_document>();
        // reset(faves) copies the document, so the worker owns a shared copy apart from the live
        // favourites.
        copy->reset(faves);
        request.faves = copy;
    } else if (row.scope == SearchRequest::Scope::Folder) {
        request.path = QDir::homePath();
    } else {
        request.path = row.path;
    }
    return request;
}

} // namespace SearchScopes
