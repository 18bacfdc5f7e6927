#pragma once
// Opening a file in an application the user chose: a desktop entry is
// launched through GIO with the file as its argument, an executable is
// started with the file's absolute path as its one argument. No shell ever
// sees the path.
#include <QString>

namespace Platform {

// True when the application was started with the file.
bool OpenWithApp(const QString& appPath, const QString& filePath);

// True for a path that names a desktop entry (".desktop").
bool IsDesktopEntry(const QString& appPath);

} // namespace Platform
