#pragma once
// The effects window's work on whole pictures (opening its file, taking a
// pasted picture, encoding a save or a copy) runs here, on threads of its
// own, so the window keeps answering on a large photo. The result comes back
// on the GUI thread; when the window went meanwhile it is dropped, and a
// large picture is let go off the GUI thread as well.
#include <QImage>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <new>

class QThreadPool;

namespace PictureWork {

QThreadPool& Pool();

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

// Runs `work` on a worker, then `done` with its outcome on `owner`'s thread
// (the GUI thread), unless `owner` is gone by then. An allocation that fails
// inside `work` ends it as an outcome with `noMemory` set, never the program.
void Run(QObject* owner, std::function<Outcome()> work, std::function<void(Outcome)> done);

// The picture of a clipboard, taken as it is: a picture kept by the program,
// or encoded bytes that another program offers (decoded here, on the worker).
QImage DecodeClipboardBytes(const QByteArray& bytes);

// A copied picture on the clipboard. Other programs get the PNG made on a
// worker when it was copied, so handing it over costs the window nothing;
// this program gets the picture itself.
class PictureMimeData : public QMimeData {
    Q_OBJECT
public:
    PictureMimeData(const QImage& picture, const QByteArray& png);
    QImage Picture() const { return m_picture; }
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QImage m_picture;
};

} // namespace PictureWork
