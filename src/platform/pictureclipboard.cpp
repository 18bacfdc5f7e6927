#include "platform/pictureclipboard.h"

#include "platform/clipboardserve.h"
#include "platform/picturemimedata.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <new>

namespace {

// The latest copy of the whole program; read by the encoders to give up.
std::atomic<quint64> g_latest{0};
// The latest copy that Reserve made; the clipboard gets it only from Fill.
quint64 g_reserved = 0;
// The latest copy set on the clipboard; the clipboard deletes it once
// anything else takes its place, here or in another program.
QPointer<PictureMimeData> g_offered;

// Refuses every write once a later copy was made, so that the PNG writer
// of a copy nobody will paste stops at its next chunk.
class CopyBuffer : public QBuffer {
public:
    CopyBuffer(QByteArray* bytes, quint64 generation) : QBuffer(bytes), m_generation(generation) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (g_latest.load(std::memory_order_relaxed) != m_generation)
            return -1;
        return QBuffer::writeData(data, len);
    }

private:
    quint64 m_generation;
};

PictureMimeData* Current(quint64 generation)
{
    auto* mime = qobject_cast<PictureMimeData*>(
        const_cast<QMimeData*>(QGuiApplication::clipboard()->mimeData()));
    return mime && mime->Generation() == generation ? mime : nullptr;
}

} // namespace

void PictureClipboard::Offer(PictureMimeData* mime)
{
    ClipboardServe::Install();
    g_offered = mime;
    QGuiApplication::clipboard()->setMimeData(mime);
}

void PictureClipboard::Encode(PictureMimeData* mime)
{
    QPointer<PictureMimeData> target(mime);
    Pool().start([target, picture = mime->Picture(), generation = mime->Generation()] {
        QByteArray png;
        bool ok = false;
        try {
            CopyBuffer buffer(&png, generation);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            // Quick to make and still compact: the fastest compression that
            // compresses at all (PNG maps quality 80 to zlib level 1).
            writer.setQuality(80);
            ok = writer.write(picture);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok)
            return;  // a later copy, or no memory: this program still pastes it
        QMetaObject::invokeMethod(qApp, [target, png = std::move(png), generation]() mutable {
            // The clipboard deletes a copy that another program replaced.
            if (target && generation == g_latest)
                target->SetPng(png);
        }, Qt::QueuedConnection);
    });
}

QThreadPool& PictureClipboard::Pool()
{
    // Two: a copy's encoding giving up does not hold up the next one.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("Copied pictures"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

quint64 PictureClipboard::Claim()
{
    const quint64 generation = ++g_latest;
    Offer(new PictureMimeData(QImage(), generation));
    return generation;
}

quint64 PictureClipboard::Reserve()
{
    g_reserved = ++g_latest;
    return g_reserved;
}

bool PictureClipboard::IsLatest(quint64 generation)
{
    return generation == g_latest;
}

void PictureClipboard::Fill(quint64 generation, const QImage& picture)
{
    if (generation == g_reserved && generation == g_latest) {
        if (!picture.isNull()) {
            auto* mime = new PictureMimeData(picture, generation);
            Offer(mime);
            Encode(mime);
        }
        return;
    }
    PictureMimeData* mime = Current(generation);
    if (generation != g_latest || !mime)
        return;
    if (picture.isNull()) {
        Drop(generation);
        return;
    }
    mime->SetPicture(picture);
    Encode(mime);
}

void PictureClipboard::Drop(quint64 generation)
{
    if (generation == g_latest && Current(generation))
        QGuiApplication::clipboard()->clear();
}

quint64 PictureClipboard::Publish(const QImage& picture)
{
    const quint64 generation = ++g_latest;
    auto* mime = new PictureMimeData(picture, generation);
    Offer(mime);
    Encode(mime);
    return generation;
}

QImage PictureClipboard::OwnPicture(const QMimeData* mime)
{
    const auto* own = qobject_cast<const PictureMimeData*>(mime);
    return own ? own->Picture() : QImage();
}

bool PictureClipboard::HoldsCopy()
{
    return !g_offered.isNull();
}

QByteArray PictureClipboard::OfferedPng()
{
    return g_offered ? g_offered->Png() : QByteArray();
}

bool PictureClipboard::IsPending(const QMimeData* mime)
{
    const auto* own = qobject_cast<const PictureMimeData*>(mime);
    return own && own->Picture().isNull();
}
