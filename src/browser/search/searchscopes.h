#pragma once
// Where a search can look: the rows of the scope menu, the mounted volumes
// they name by mount point, and the request a chosen row makes.
#include "browser/search/searchthread.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct VolumeInfo {
    QString mountPoint;
    QString fsType;
    QString device;
};

struct SearchScopeRow {
    QString text;                 // "Search Favorites", "Search /media/usb", ...
    SearchRequest::Scope scope;
    QString path;                 // a volume's mount point; empty otherwise
};

namespace SearchScopes {

// The volumes a user can search: the platform's mounted volumes, in its
// order, then the audio CDs that the desktop shows as folders of tracks.
QList<VolumeInfo> MountedVolumes();
// Tests stand in for the system's volumes here; an empty function restores it.
void SetVolumesHook(std::function<QList<VolumeInfo>()> hook);

// The scope menu: favourites, home folder, then one row per volume whose name
// does not begin with ".".
QList<SearchScopeRow> Rows(const QList<VolumeInfo>& volumes);

// The volume mounted at mountPoint now, if any.
std::optional<VolumeInfo> FindVolume(const QString& mountPoint);

// A CD-ROM by its file system or its device.
bool IsCDROM(const VolumeInfo& volume);
// Searched as an audio CD (a listing of its top level): a CD shown as a
// folder of tracks, or an empty CD-ROM volume.
bool IsAudioCD(const VolumeInfo& volume);

// The search of a chosen row; the favourites are copied for the worker.
SearchRequest MakeRequest(const SearchScopeRow& row, const QString& text,
                          const pugi::xml_document& faves);

} // namespace SearchScopes
