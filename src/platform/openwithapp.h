#pragma once
// Opening a file in an application the user chose: a desktop entry is
// launched through GIO with the file as its argument, an executable is
// started with the file's absolute path as its one argument. No shell ever
// sees the path.
#include <QString>

#include <functional>

namespace Platform {

// True when the application was started with the file.
bool OpenWithApp(const QString& appPath, const QString& filePath);
// The same apart from the calling thread, in the queue of the application's
// medium: a start waits until the system has read the program (or its
// desktop entry) from its disk, tens of milliseconds on a busy machine and
// as long as its share takes, which no window waits for. `done` hears
// whether it started, on the program's main thread.
void OpenWithAppApart(const QString& appPath, const QString& filePath, std::function<void(bool started)> done);

// True for a path that names a desktop entry (".desktop").
bool IsDesktopEntry(const QString& appPath);

} // namespace Platform
