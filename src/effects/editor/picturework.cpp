#include "effects/editor/picturework.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>

namespace PictureWork {

QThreadPool& Pool()
{
    // Two: a copy being encoded does not hold up a save or a paste.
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

QImage DecodeClipboardBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Large enough for a 100-megapixel photo at 32 bits.
    QImageReader::setAllocationLimit(qMax(QImageReader::allocationLimit(), 1024));
    return reader.read();
}

PictureMimeData::PictureMimeData(const QImage& picture, const QByteArray& png)
    : m_picture(picture)
{
    setData(QStringLiteral("image/png"), png);
}

bool PictureMimeData::hasFormat(const QString& mimeType) const
{
    // Only the PNG is offered to others, so none asks for a format that
    // would be encoded on the GUI thread.
    return mimeType == QLatin1String("image/png");
}

QVariant PictureMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == QLatin1String("application/x-qt-image"))
        return QVariant::fromValue(m_picture);
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace PictureWork
