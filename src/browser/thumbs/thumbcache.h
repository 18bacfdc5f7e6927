#pragma once
// The thumbnail cache: an SQLite table "Thumbs" that maps a file's path to a
// thumbnail number and the modification time the thumbnail was made from, and
// a folder "Thumbnails" of small JPEG pictures named by those numbers, both in
// the preferences folder "Varolune".
//
// Every function may be called from any thread. One owner thread holds the
// only database connection and serialises numbering and insertion, so two
// thumbnails never share a number; decoding runs in the calling thread, so
// callers on a thread pool make thumbnails in parallel.
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace VaroThumbCache {

// A failure the user must be told about. The cache never shows it itself:
// the reporter installed by the GUI does, on the GUI thread.
struct Failure {
    bool caution = false;  // caution alert (message + explanation), else a plain message box
    QString message;
    QString explanation;
};
using Reporter = std::function<void(const Failure&)>;
// Installs the reporter (GUI thread). Failures raised before it existed are
// handed to it at once, in order.
void SetReporter(Reporter reporter);
bool HasReporter();

// Start-up: open an existing cache file, or create a new one. Failures are
// reported in plain message boxes and start-up goes on.
void OpenDB(const QString& file);
void CreateDB(const QString& file);
// The same for the program's start: the file is opened, or made when it does
// not exist, on the owner's thread while the window is built, and every later
// call waits behind it there. Its failures are reported as those above
// report them, once the GUI thread is free to.
void OpenAtStart(const QString& file);
bool DBCheck();
bool CreateTable();
// Makes sure the folder "Thumbnails" exists; when it cannot be made, reports
// the preferences failure and asks the application to quit.
void CheckCacheDir();
QString CacheFolder();
QString ThumbFile(qint64 thid);  // Thumbnails/th<thid div 100>/<thid>.jpg

// The stored thumbnail of a current file; a stale one is made again under its
// own number. A null image means none (the list then shows the file's icon).
QImage GetThumb(const QString& file, const QString& kind, const QString& type = QString());
// Makes, stores and returns the thumbnail of an "image" or "video" file; a
// null image when none could be made or stored. `notAnswering`, when given,
// is set when none was made because the file's medium gave nothing for the
// whole wait (the file itself may be sound: it is worth another try).
QImage CreateThumb(const QString& file, const QString& kind, const QString& type = QString(),
                   bool* notAnswering = nullptr);
// Removes every row and moves the picture folder to the Trash; numbering
// starts again at 0. A failure is reported and the pictures stay.
void EmptyCache();

// The 70-pixel rule: the longer side scaled to 70, both sides rounded up.
QSize ThumbSize(const QSize& source);
QImage MakePicImage(const QString& file);
QImage MakePicVideo(const QString& file, bool* notAnswering = nullptr);

// For the folder listing: one round trip for a whole batch of paths.
struct Record {
    qint64 thid = -1;
    qint64 stamp = 0;  // seconds since the epoch, UTC
};
QHash<QString, Record> LookupMany(const QStringList& paths);
// The stored picture of a record whose file (modified at `mtime`, seconds
// since the epoch) is unchanged since; null when the file is newer than the
// stamp or the JPEG is missing or unreadable.
QImage LoadCurrent(const Record& record, qint64 mtime);
// The same, still compressed: the JPEG file's bytes (empty when not current).
QByteArray ReadCurrent(const Record& record, qint64 mtime);

} // namespace VaroThumbCache
