/*
 * Hands each outside request to a platform call: showing a file in the file manager, the CD test,
 * opening a file in another application, list icons and name text. A failed start of the
 * application is reported by a warning alert from the completion callback. GetListIcon takes a
 * desktop entry's own Icon key first, then the file-type icon, and otherwise gives a transparent
 * picture.
 */
#include "app/varoservices.h"

#include "ui/pictures/pictures.h"
#include "app/varoalerts.h"
#include "platform/cdvolume.h"
#include "platform/fileicons.h"
#include "platform/openwithapp.h"
#include "platform/revealfile.h"
#include "platform/textencoding.h"
#include "platform/weblinks.h"

#include <QFileInfo>
#include <QIcon>
#include <QSettings>

namespace VaroGlobals {
namespace {
// A desktop entry's own icon: a theme name or an absolute picture path.
QIcon DesktopEntryIcon(const QString& path)
{
    // The entry is read as an INI file, so the group "Desktop Entry" and its key "Icon" are
    // reached as one path.
    const QSettings entry(path, QSettings::IniFormat);
    const QString icon = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
    if (icon.isEmpty())
        return QIcon();
    // An absolute value is taken as a picture file; any other value is looked up as a theme icon
    // name.
    if (QFileInfo(icon).isAbsolute())
        return QIcon(icon);
    return QIcon::fromTheme(icon);
}

} // namespace

void ShowFileLocation(const QString& path)
{
    Platform::RevealInFileManager(path);
}

bool ShellCDCheck(const QString& volumePath)
{
    return Platform::IsCDVolume(volumePath);
}

void OpenFileWithApp(const QString& appPath, const QString& filePath, QWidget*)
{
    // The callback is told whether the application started; only a failure raises the warning.
    Platform::OpenWithAppApart(appPath, filePath, [](bool started) {
        if (!started)
            AlertWarning(QStringLiteral("The selected file could not be opened in the requested application."),
                         QStringLiteral("Please report this error to ") + Platform::SupportEmail());
    });
}

QPixmap GetListIcon(const QString& path)
{
    if (path.isEmpty())
        return Pictures::iconbadfile();
    QIcon icon;
    if (Platform::IsDesktopEntry(path))
        icon = DesktopEntryIcon(path);
    // A desktop entry without an Icon key, or whose icon is null, falls back to the file's own
    // icon.
    if (icon.isNull())
        icon = FileIcons::IconForFile(path);
    // Filled transparent first, so a file with no icon at all still gives a blank 16 by 16 picture
    // rather than a null one.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    if (!icon.isNull())
        picture = icon.pixmap(16, 16);
    return picture;
}

QString FNameEncoding(const QString& name)
{
    return Platform::NameAsUtf8(name);
}

} // namespace VaroGlobals
