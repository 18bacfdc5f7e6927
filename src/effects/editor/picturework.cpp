#include "effects/editor/picturework.h"

#include "media/decode/picturedecoder.h"

#include <QCoreApplication>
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

QString PastedType(const QStringList& offered)
{
    // Each kind under the names programs offer it by.
    static const QStringList decoded{
        QStringLiteral("image/png"),
        QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"), QStringLiteral("image/pjpeg"),
        QStringLiteral("image/jp2"), QStringLiteral("image/jpx"), QStringLiteral("image/jpm"),
        QStringLiteral("image/tiff"), QStringLiteral("image/x-tiff"),
        QStringLiteral("image/gif"),
        QStringLiteral("image/vnd.adobe.photoshop"), QStringLiteral("image/x-photoshop"),
        QStringLiteral("image/psd"), QStringLiteral("application/x-photoshop"),
        QStringLiteral("image/bmp"), QStringLiteral("image/x-bmp"), QStringLiteral("image/x-ms-bmp"),
        QStringLiteral("image/x-tga"), QStringLiteral("image/x-targa"), QStringLiteral("image/tga"),
        QStringLiteral("image/x-pict"), QStringLiteral("image/pict"),
    };
    for (const QString& type : offered) {
        // "image/png;charset=..." is still image/png.
        const QString bare = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (decoded.contains(bare))
            return type;
    }
    return {};
}

bool OffersPicture(const QStringList& offered)
{
    for (const QString& type : offered) {
        if (type.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

ClipboardPicture DecodeClipboardBytes(const QByteArray& bytes, const std::atomic<bool>* cancel)
{
    ClipboardPicture result;
    result.failure = PasteFailure::Unreadable;
    if (cancel && cancel->load())
        return result;
    // Another program's bytes are as untrusted as any file: the same
    // weighing, the same decoders, the same decoder process.
    const PictureDecoder::CancelScope scope(cancel);
    const DecodedPicture decoded = PictureDecoder::DecodeBytes(bytes);
    if (!decoded.IsNull()) {
        result.picture = decoded.image;
        result.failure = PasteFailure::None;
        return result;
    }
    // Only a picture the memory rule cannot hold is a want of memory;
    // anything wrong with the bytes makes them unreadable.
    if (decoded.failure == PictureFailure::TooLarge)
        result.failure = PasteFailure::NoMemory;
    return result;
}

} // namespace PictureWork
