#pragma once
// The effects window's work on whole pictures (opening its file, taking a
// pasted picture, encoding a save) runs here, off the GUI thread, so the
// window keeps answering on a large photo. The result comes back on the GUI
// thread; when the window went meanwhile it is dropped, and a large picture
// is let go off the GUI thread as well.
//
// Work on a file is queued by the medium of that file (Platform::MediumQueue),
// for every effects window alike: a share that stopped answering holds the
// few threads of its own medium, and the opens and saves of every other disk
// go on. A paste reads no file; it has a queue of its own.
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <new>

namespace Platform {
class MediumQueue;
}

namespace PictureWork {

// Jobs of one medium that run at once.
constexpr int kThreadsPerMedium = 2;
// The queue the work runs on (tests hold a medium's threads through it).
Platform::MediumQueue& Queue();
// Waits until no work waits or runs, at most `ms`; whether it came to that.
bool WaitForDone(int ms);

// What a piece of work gives: a picture (opening, pasting), or only whether
// it worked (saving); `noMemory` when it failed for want of memory.
struct Outcome {
    QImage picture;
    bool ok = false;
    bool noMemory = false;
    QString error;
    QByteArray data;
    // The size of the file's picture, when `picture` had to be made smaller.
    QSize fullSize;
};

// Runs `work` on a worker of the medium of `file` (the file it reads or
// writes; none for a paste), then `done` with its outcome on `owner`'s thread
// (the GUI thread), unless `owner` is gone by then. An allocation that fails
// inside `work` ends it as an outcome with `noMemory` set, never the program.
void Run(QObject* owner, const QString& file, std::function<Outcome()> work, std::function<void(Outcome)> done);

// Why pasted bytes gave no picture. Whatever is wrong with the bytes (no
// picture at all, cut short, changed while they came) is Unreadable; NoMemory
// only when the picture they hold could not be allocated.
enum class PasteFailure { None, Unreadable, NoMemory };

struct ClipboardPicture {
    QImage picture;
    PasteFailure failure = PasteFailure::None;
};

// The first of the offered clipboard types that holds one of the picture
// kinds the program decodes (PNG, JPEG, JPEG 2000, TIFF, GIF, PSD, BMP,
// Targa, PICT), whatever is offered before it; empty when none does. A type
// that some reader could make a picture of but the decoder refuses (SVG,
// WebP) is passed over.
QString PastedType(const QStringList& offered);
// Whether any of the offered types is a picture of some kind ("image/...").
bool OffersPicture(const QStringList& offered);

// Decodes the encoded bytes that another program offers on the clipboard
// (on the worker). A null picture comes with its failure. Stops early, as
// Unreadable, once `cancel` is set.
ClipboardPicture DecodeClipboardBytes(const QByteArray& bytes, const std::atomic<bool>* cancel = nullptr);

} // namespace PictureWork
