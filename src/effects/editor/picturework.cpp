#include "effects/editor/picturework.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>

namespace PictureWork {

QThreadPool& Pool()
{
    // Two: a save being encoded does not hold up a paste.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

void Run(QObject* owner, std::function<Outcome()> work, std::function<void(Outcome)> done)
{
    QPointer<QObject> guard(owner);
    Pool().start([guard, work = std::move(work), done = std::move(done)]() mutable {
        Outcome outcome;
        try {
            outcome = work();
        } catch (const std::bad_alloc&) {
            outcome = Outcome();
            outcome.noMemory = true;
        }
        QMetaObject::invokeMethod(qApp, [guard, done = std::move(done), outcome = std::move(outcome)]() mutable {
            if (guard) {
                done(std::move(outcome));
                return;
            }
            // Nobody wants it: its pictures go on the worker.
            Pool().start([outcome = std::move(outcome)]() mutable { outcome = Outcome(); });
        }, Qt::QueuedConnection);
    });
}

ClipboardPicture DecodeClipboardBytes(const QByteArray& bytes, const std::atomic<bool>* cancel)
{
    ClipboardPicture result;
    result.failure = PasteFailure::Unreadable;
    if (cancel && cancel->load())
        return result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Large enough for a 100-megapixel photo at 32 bits.
    QImageReader::setAllocationLimit(qMax(QImageReader::allocationLimit(), 1024));
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return result;
    result.picture = reader.read();
    if (!result.picture.isNull()) {
        result.failure = PasteFailure::None;
        return result;
    }
    // The reader says the same for damaged bytes as for pixels it could not
    // allocate: a picture of the declared size tells which it was. Its memory
    // is only reserved, never touched.
    const qint64 bytesNeeded = qint64(size.width()) * size.height() * 4;
    const bool overLimit = bytesNeeded > qint64(QImageReader::allocationLimit()) << 20;
    if (overLimit || QImage(size, QImage::Format_ARGB32).isNull())
        result.failure = PasteFailure::NoMemory;
    return result;
}

} // namespace PictureWork
