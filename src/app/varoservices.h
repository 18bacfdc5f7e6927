#pragma once
// The services the browser and the settings windows reach outside the
// program through: showing a file in the file manager, the CD test, opening
// a file in a chosen application, list icons and name texts.
#include <QPixmap>
#include <QString>

class QWidget;

namespace VaroGlobals {

// Shows the file in the file manager; a missing file does nothing.
void ShowFileLocation(const QString& path);
// True when the mounted volume is a CD. Safe on worker threads.
bool ShellCDCheck(const QString& volumePath);
// Opens the file with the application, started apart from the window; an
// alert when that is refused.
void OpenFileWithApp(const QString& appPath, const QString& filePath, QWidget* window);
// The 16 by 16 icon of a file or application; an empty path gives the shared
// "bad file" picture.
QPixmap GetListIcon(const QString& path);
// A file name as list text (names are UTF-8 already).
QString FNameEncoding(const QString& name);

} // namespace VaroGlobals
