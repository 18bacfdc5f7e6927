#include "effects/editor/picturework.h"

#include "effects/editor/picturerelease.h"
#include "media/decode/picturedecoder.h"
#include "platform/mediumqueue.h"

#include <QCoreApplication>

namespace PictureWork {
namespace {

// Pastes read another program's offer and decode it: no medium of a file.
const QString kPasteMedium = QStringLiteral("paste");

} // namespace

Platform::MediumQueue& Queue()
{
    // Never destroyed: work held by a medium may outlive every window, and
    // the program ends without waiting for it.
    static auto* queue = new Platform::MediumQueue(kThreadsPerMedium);
    return *queue;
}

bool WaitForDone(int ms)
{
    return Queue().WaitForIdle(ms);
}

void Run(QObject* owner, const QString& file, std::function<Outcome()> work, std::function<void(Outcome)> done)
{
    QPointer<QObject> guard(owner);
    auto job = [guard, work = std::move(work), done = std::move(done)]() mutable {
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
            // Nobody wants it: its picture goes on the release thread.
            ReleaseOffThread(std::move(outcome.picture));
        }, Qt::QueuedConnection);
    };
    if (file.isEmpty())
        Queue().RunOnMedium(kPasteMedium, std::move(job));
    else
        Queue().Run(file, std::move(job));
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
