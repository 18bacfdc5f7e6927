#pragma once
#include <functional>
// Program-wide state: the preference globals, the favourites document, the
// external applications and the page setup, with the writers of the
// preferences and favourites files in the folder "Varolune".
//
// Only the GUI thread touches these, except varosearch, which the search
// worker polls.
#include <QMap>
#include <QString>
#include <atomic>
#include <pugixml.hpp>

namespace VaroGlobals {

// Preference globals; their elements, defaults and valid ranges are in
// prefstable.h. Read a value through Clamped() where a range matters.
extern int varotimer, varotop, varoleft, varowidth, varoheight, varosavewin, varothumbs,
    varovolume, varobass, varotreble;
// True while a file search runs.
extern std::atomic<bool> varosearch;

extern pugi::xml_document favesxml;
// The preferences document as read at start; nothing reads it afterwards.
extern pugi::xml_document prefsxml;
// Display name of an external application -> absolute path of its file.
extern QMap<QString, QString> externaldict;
// Page-setup text kept between Page Setup and Print for the run.
extern QString PageSettings;

inline constexpr char PrefsFileName[] = "Varolune Preferences.xml";
inline constexpr char FavesFileName[] = "Varolune Favorites.xml";
inline constexpr char ExternalsFileName[] = "External List.xml";
inline constexpr char ThumbCacheFileName[] = "Thumbnail Cache.rsd";

// The folder "Varolune" in the user's preferences folder.
QString PrefsFolder();
// A child of PrefsFolder() by name.
QString PrefsFolderItem(const QString& name);

// Both writers replace their file atomically; false means the file system
// refused and the old file is untouched. The caller reports the failure.
bool SavePrefsFile();
bool SaveFavesFile();

// Asked before each write of the program's own files, from any thread:
// false when the folder at PrefsFolder() is no longer the one this program
// holds and cannot become its (another program holds it); nothing is then
// written there. Without a check set (before the folder is claimed), true.
bool MayWriteConfigFolder();
void SetConfigFolderCheck(std::function<bool()> check);

// The favourites and preferences files as this program last read or wrote
// them. When its folder was moved away and another program made a new one
// at the path, the program follows it only while these files there are
// still its own (or gone), so it never writes over what another program
// saved there. From any thread. A file never noted here, or gone, is the
// program's to write.
void NoteOwnFile(const QString& path);
bool OwnFileUnchanged(const QString& path);
// Both files at the path are as this program last read or wrote them.
bool OwnFilesUnchanged();

} // namespace VaroGlobals
