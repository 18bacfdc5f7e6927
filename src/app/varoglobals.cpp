#include "app/varoglobals.h"

#include "app/favesfilesaver.h"
#include "app/prefstable.h"
#include "app/xmlfile.h"
#include "platform/folders.h"
#include "platform/savefile.h"

#include <QDebug>

#include <mutex>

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
std::function<bool()> g_folderCheck;

bool Save(const char* name, const QByteArray& text)
{
    if (!MayWriteConfigFolder()) {
        qWarning().noquote() << "Not saved:" << name << ": another Varolune uses the preferences folder now";
        return false;
    }
    QString error;
    if (Platform::WriteFileAtomically(PrefsFolderItem(QString::fromUtf8(name)), text, &error))
        return true;
    qWarning().noquote() << "Could not save" << name << ":" << error;
    return false;
}
} // namespace

bool MayWriteConfigFolder()
{
    std::function<bool()> check;
    {
        std::lock_guard<std::mutex> hold(g_checkLock);
        check = g_folderCheck;
    }
    return !check || check();
}

void SetConfigFolderCheck(std::function<bool()> check)
{
    std::lock_guard<std::mutex> hold(g_checkLock);
    g_folderCheck = std::move(check);
}

bool SavePrefsFile() { return Save(PrefsFileName, PrefsFileText()); }

bool SaveFavesFile()
{
    // Saves of earlier commands land first, so this one is the last word.
    FavesFileSaver& saver = FavesFileSaver::Instance();
    saver.Finish(kFavesWaitMs);
    const std::optional<QByteArray> text = XmlFile::FileText(favesxml);
    if (text && Save(FavesFileName, *text)) {
        saver.Rebase(*text);
        return true;
    }
    if (text)
        return false;
    qWarning().noquote() << "Could not save" << FavesFileName << ": the file would be larger than"
                         << XmlFile::MaxFileBytes << "bytes";
    return false;
}

} // namespace VaroGlobals
