#pragma once
// Opening a user's file for reading. Pictures, thumbnails, tags, properties
// and the player read files that the user (or anybody) may have swapped for
// a FIFO, a device or a socket, or shortened while we read. This is the one
// way in for all of them: only a regular file is opened, the open itself
// never waits (a FIFO with no writer is refused at once), and the bytes are
// read, never memory-mapped, so a file cut short under us is an ordinary
// failed read rather than a SIGBUS. Runs on any thread.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

namespace UserFile {

enum class Refusal {
    None,
    Missing,    // no such file, or it cannot be opened for reading
    NotRegular, // a folder, FIFO, device or socket
};

struct Opened {
    std::unique_ptr<QFile> file; // open for reading; null when refused
    Refusal refusal = Refusal::None;
    explicit operator bool() const { return file != nullptr; }
};

// True when `path` names a regular file now (symbolic links followed).
// Only a hint for callers that decide without reading: whoever reads the
// file opens it with Open, which checks the file actually opened.
bool IsRegular(const QString& path);

// Opens `path` read-only when it is a regular file. The check is made on the
// opened descriptor, so a file swapped for a FIFO after a look is caught too.
Opened Open(const QString& path);

// The whole file, or its first `maxBytes` bytes; nothing when the file is
// refused or a read fails. A file that shrinks while it is read gives the
// bytes that were there.
std::optional<QByteArray> ReadAll(const QString& path, qint64 maxBytes = -1);

} // namespace UserFile
