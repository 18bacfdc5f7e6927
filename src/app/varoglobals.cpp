/*
 * Holds the shared settings with their defaults, the favourites and preferences documents, and the
 * saving of both files into the Varolune preferences folder. Every save first asks the installed
 * folder check, writes the file atomically, then stamps it with device, inode, size and
 * modification time, so OwnFileUnchanged can later tell whether something else replaced or changed
 * it. A favourites save lets the saver's earlier writes land first and, once written, rebases the
 * saver on the saved document.
 */
#include "app/varoglobals.h"

#include "app/favesfilesaver.h"
#include "app/prefstable.h"
#include "app/xmlfile.h"
#include "platform/folders.h"
#include "platform/savefile.h"

#include <QDebug>
#include <QFile>
#include <QHash>

#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace VaroGlobals {

int varotimer = 5;
int varotop = 100;
int varoleft = 30;
int varowidth = 700;
int varoheight = 506;
int varosavewin = 1;
int varothumbs = 1;
int varovolume = 128;
int varobass = 0;
int varotreble = 0;
std::atomic<bool> varosearch{false};

pugi::xml_document favesxml;
pugi::xml_document prefsxml;
QMap<QString, QString> externaldict;
QString PageSettings;

QString PrefsFolder()
{
    return Platform::PreferencesFolder() + QStringLiteral("/Varolune");
}

QString PrefsFolderItem(const QString& name)
{
    return PrefsFolder() + QLatin1Char('/') + name;
}

namespace {
constexpr int kFavesWaitMs = 10000;

std::mutex g_checkLock;
// Empty until SetConfigFolderCheck installs one; while empty every save is allowed.
std::function<bool()> g_folderCheck;

// A file by what the file system says of it: a write (a rename into place)
// or another program's changes it.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const Stamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

std::mutex g_stampLock;
// Path to the stamp of this program's last write there.
QHash<QString, Stamp> g_stamps;

std::optional<Stamp> StampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool Save(const char* name, const QByteArray& text)
{
    if (!MayWriteConfigFolder()) {
        qWarning().noquote() << "Not saved:" << name
                             << ": another Varolune uses the preferences folder now, or saved its own files there";
        return false;
    }
    const QString path = PrefsFolderItem(QString::fromUtf8(name));
    QString error;
    if (Platform::WriteFileAtomically(path, text, &error)) {
        NoteOwnFile(path);
        return true;
    }
    qWarning().noquote() << "Could not save" << name << ":" << error;
    return false;
}
} // namespace

bool MayWriteConfigFolder()
{
    std::function<bool()> check;
    {
        std::lock_guard<std::mutex> hold(g_checkLock);
        // Copied under the lock and called outside it, so a slow check holds no lock and may
        // itself replace the check.
        check = g_folderCheck;
    }
    return !check || check();
}

void SetConfigFolderCheck(std::function<bool()> check)
{
    std::lock_guard<std::mutex> hold(g_checkLock);
    g_folderCheck = std::move(check);
}

void NoteOwnFile(const QString& path)
{
    const std::optional<Stamp> stamp = StampOf(path);
    std::lock_guard<std::mutex> hold(g_stampLock);
    // When the file cannot be examined its entry goes, and OwnFileUnchanged then reports it
    // unchanged.
    if (stamp)
        g_stamps.insert(path, *stamp);
    else
        g_stamps.remove(path);
}

bool OwnFileUnchanged(const QString& path)
{
    std::optional<Stamp> noted;
    {
        std::lock_guard<std::mutex> hold(g_stampLock);
        if (const auto it = g_stamps.constFind(path); it != g_stamps.constEnd())
            noted = *it;
    }
    if (!noted)
        return true;
    const std::optional<Stamp> now = StampOf(path);
    // A file never noted or now missing counts as unchanged; otherwise all stamp fields must
    // agree, so a rename into place with a new inode counts as a change.
    return !now || *now == *noted;
}

bool OwnFilesUnchanged()
{
    return OwnFileUnchanged(PrefsFolderItem(QString::fromUtf8(FavesFileName)))
        && OwnFileUnchanged(PrefsFolderItem(QString::fromUtf8(PrefsFileName)));
}

bool SavePrefsFile() { return Save(PrefsFileName, PrefsFileText()); }

bool SaveFavesFile()
{
    // Saves of earlier commands land first, so this one is the last word.
    FavesFileSaver& saver = FavesFileSaver::Instance();
    // Waits up to kFavesWaitMs, 10 s, for those saves.
    saver.Finish(kFavesWaitMs);
    const std::optional<QByteArray> text = XmlFile::FileText(favesxml);
    if (text && Save(FavesFileName, *text)) {
        // Rebases only after the file holds the text.
        saver.Rebase(favesxml);
        return true;
    }
    // An empty text is reported as the file growing past XmlFile::MaxFileBytes; a failed write was
    // already logged by Save.
    if (text)
        return false;
    qWarning().noquote() << "Could not save" << FavesFileName << ": the file would be larger than"
                         << XmlFile::MaxFileBytes << "bytes";
    return false;
}

} // namespace VaroGlobals
