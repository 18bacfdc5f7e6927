#include "app/varoglobals.h"

#include "app/prefstable.h"
#include "app/xmlfile.h"
#include "platform/folders.h"
#include "platform/savefile.h"

#include <QDebug>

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
bool Save(const char* name, const QByteArray& text)
{
    QString error;
    if (Platform::WriteFileAtomically(PrefsFolderItem(QString::fromUtf8(name)), text, &error))
        return true;
    qWarning().noquote() << "Could not save" << name << ":" << error;
    return false;
}
} // namespace

bool SavePrefsFile() { return Save(PrefsFileName, PrefsFileText()); }

bool SaveFavesFile() { return Save(FavesFileName, XmlFile::Text(favesxml)); }

} // namespace VaroGlobals
