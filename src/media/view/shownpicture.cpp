#include "media/view/shownpicture.h"

#include "browser/commands/filecommands.h"
#include "media/decode/pictureconversion.h"
#include "media/view/viewlayout.h"
#include "ui/controls/radpicview.h"

#include <QFutureWatcher>
#include <QScopeGuard>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <time.h>

namespace {

int Normal(int angle)
{
    return ((angle % 360) + 360) % 360;
}

// Turns are made on 32-bit pictures, as the view shows them.
QImage TurnAs32(const QImage& picture, int angle)
{
    if (Normal(angle) == 0 || picture.isNull())
        return picture;
    return ShownPicture::Turn(ShownPicture::As32(picture), angle);
}

bool TooLargeToDecodeWhole(QSize size)
{
    return qint64(size.width()) * size.height() * 4 > PictureDecoder::kMaxBytes;
}

// An output's read of the file shown, as its waiting note sees it: it waits
// on the file's medium while no thread of the medium has taken it, while the
// file is being looked at, and while its thread spends next to no processor
// time (it waits for bytes, not for a decode).
class OutputRead {
public:
    void Begin()
    {
        if (pthread_getcpuclockid(pthread_self(), &m_clock) == 0)
            m_hasClock.store(true);
        m_phase.store(Looking);
    }
    void Decoding() { m_phase.store(Reading); }
    void End()
    {
        m_hasClock.store(false);
        m_phase.store(Done);
    }
    // GUI thread only.
    bool WaitsOnMedium()
    {
        const int phase = m_phase.load();
        if (phase == Queued || phase == Looking)
            return true;
        if (phase != Reading || !m_hasClock.load())
            return false;
        timespec t{};
        const qint64 cpu = clock_gettime(m_clock, &t) == 0 ? qint64(t.tv_sec) * 1000000000 + t.tv_nsec : -1;
        const qint64 before = std::exchange(m_lastCpuNs, cpu);
        const qint64 wall = m_lastLook.isValid() ? m_lastLook.nsecsElapsed() : 0;
        m_lastLook.start();
        // Not measured yet: said only once a look finds it idle.
        if (cpu < 0 || before < 0 || wall <= 0)
            return false;
        return double(cpu - before) < 0.2 * double(wall);
    }

private:
    enum { Queued, Looking, Reading, Done };
    std::atomic<int> m_phase{Queued};
    std::atomic<bool> m_hasClock{false};
    clockid_t m_clock{};
    qint64 m_lastCpuNs = -1;
    QElapsedTimer m_lastLook;
};

// The file decoded again, only when it is still the one shown: looked at
// before and after, so a file written over while it is read is refused too.
// `read`, when given, follows the steps for the waiting note.
DecodedPicture DecodeSame(const QString& file, const FileStamp& stamp, OutputRead* read = nullptr)
{
    if (read)
        read->Begin();
    const auto end = qScopeGuard([read] {
        if (read)
            read->End();
    });
    if (!(FileStamp::Of(file) == stamp))
        return {};
    if (read)
        read->Decoding();
    DecodedPicture d = PictureDecoder::Decode(file);
    if (!(FileStamp::Of(file) == stamp))
        return {};
    return d;
}

} // namespace

ShownPicture::ShownPicture(RadPicView* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_loader(new PictureLoader(this))
    , m_sign(new MediumWaitSign(view, this))
    , m_outputSign(new MediumWaitSign(view, this))
    , m_files(2)
    , m_link(this)
{
    setObjectName(QStringLiteral("ShownPicture"));
    // Before the window hears of it: whatever the opening brought, it no
    // longer waits.
    connect(m_loader, &PictureLoader::pictureReady, m_sign, &MediumWaitSign::Stop);
    // A turn or a full-size decode of the picture shown, beside the output
    // of a command.
    m_pool.setMaxThreadCount(2);
}

ShownPicture::~ShownPicture()
{
    // Work held by a medium is never waited for; its answer is dropped.
    m_link.Cut();
    m_pool.waitForDone();
}

template <typename T, typename Job, typename Done> void ShownPicture::Run(Job job, Done done)
{
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcher<T>::finished, this, [watcher, done = std::move(done)]() mutable {
        T result = watcher->result();
        // Let go of the result's memory now, not when the watcher dies.
        watcher->disconnect();
        watcher->setFuture(QFuture<T>());
        watcher->deleteLater();
        done(std::move(result));
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, std::move(job)));
}

template <typename T, typename Job, typename Done>
void ShownPicture::RunOnFile(const QString& file, Job job, Done done)
{
    m_files.Run(file, [job = std::move(job), done = std::move(done), link = m_link]() mutable {
        auto result = std::make_shared<T>(job());
        link.Post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
}

void ShownPicture::Open(const QString& file, QSize fitInto)
{
    pendingZoom.reset();
    pendingTurn = 0;
    opening = m_loader->Request(file, fitInto);
    m_looking.clear();
    m_sign->Watch(file, [loader = m_loader] { return loader->WaitsOnMedium(); });
}

void ShownPicture::ForgetOpening()
{
    m_looking.clear();
    m_sign->Stop();
    if (!Opening())
        return;
    m_loader->Forget();
    opening = 0;
    pendingZoom.reset();
    pendingTurn = 0;
}

void ShownPicture::Looking(const QString& file)
{
    m_looking = file;
    m_sign->Watch(file, [this, file] { return m_looking == file; });
}

void ShownPicture::OpenAhead(const QString& file, QSize fitInto)
{
    m_loader->Prefetch(file, fitInto);
}

void ShownPicture::Drop()
{
    m_loader->Cancel();
    m_looking.clear();
    m_sign->Stop();
    opening = 0;
    ++m_shown;
    m_file.clear();
    m_fileSize = {};
    m_stamp = {};
    m_openTurn = m_turn = m_viewTurn = 0;
    m_fullAsked = m_largestOnly = false;
}

void ShownPicture::ShowOpened(const QString& file, const DecodedPicture& decoded, const FileStamp& stamp,
                              bool askedFull, const QImage& picture, int openTurn)
{
    ++m_shown;
    m_file = file;
    m_fileSize = decoded.fullSize;
    // Empty when the file changed while it was decoded: then nothing more
    // is decoded from it.
    m_stamp = stamp;
    m_openTurn = Normal(openTurn);
    m_turn = m_viewTurn = 0;
    m_fullAsked = askedFull;
    // Asked for whole and still reduced: this is all the file can give.
    m_largestOnly = askedFull && decoded.IsReduced();
    m_fullDecodes = 0;
    m_view->SetPicture(picture, ViewLayout::RotatedSize(decoded.fullSize, m_openTurn));
}

void ShownPicture::FileMoved(const QString& from, const QString& to)
{
    m_file = FileCommands::MovedPath(m_file, from, to);
    path = FileCommands::MovedPath(path, from, to);
}

QImage ShownPicture::As32(const QImage& picture)
{
    if (picture.depth() == 32 || picture.isNull())
        return picture;
    // Not Qt's conversion: a large picture would go to its global pool,
    // which every scaled paint of the windows waits for.
    return PictureConversion::Converted(picture, QImage::Format_ARGB32);
}

QImage ShownPicture::Turn(const QImage& picture, int angle)
{
    const int a = Normal(angle);
    if (a == 0 || picture.isNull())
        return picture;
    return picture.transformed(QTransform().rotate(a));
}

void ShownPicture::TurnView(int angle)
{
    m_turn = Normal(m_turn + angle);
    KickTurn();
}

QSize ShownPicture::TurnedSize() const
{
    return ViewLayout::RotatedSize(m_view->PictureSize(), m_turn - m_viewTurn);
}

void ShownPicture::KickTurn()
{
    const QImage source = m_view->Picture();
    if (m_turnRunning || m_turn == m_viewTurn || source.isNull())
        return;
    const int delta = Normal(m_turn - m_viewTurn);
    const int target = m_turn;
    const QSize size = ViewLayout::RotatedSize(m_view->PictureSize(), delta);
    m_turnRunning = true;
    Run<QImage>([source, delta] { return TurnAs32(source, delta); },
                [this, key = source.cacheKey(), target, size](QImage turned) {
                    m_turnRunning = false;
                    if (m_view->Picture().cacheKey() != key) {
                        // Another picture came meanwhile; what it needs is
                        // worked out from it.
                        KickTurn();
                        return;
                    }
                    if (turned.isNull()) {
                        m_turn = m_viewTurn;  // no memory for the turned copy: the view stays
                        Q_EMIT turnFailed();
                        return;
                    }
                    m_viewTurn = target;
                    // The picture turned before is let go on a worker:
                    // giving back a large picture's memory takes tens of
                    // milliseconds. (A decoded picture goes back to its pool
                    // at once, so the view lets go of those itself.)
                    QImage before = m_view->Picture();
                    m_view->SetPicture(turned, size);
                    (void)QtConcurrent::run(&m_pool, [before = std::move(before)]() mutable { before = QImage(); });
                    KickTurn();
                });
}

void ShownPicture::FullPictureWanted()
{
    if (Opening() || m_fullAsked || m_largestOnly || m_file.isEmpty() || !m_view->HoldsReduced())
        return;
    if (!m_stamp.IsValid()) {
        Q_EMIT fullPictureFailed();
        return;
    }
    // Asked once per picture: when the file cannot give more than the view
    // holds, asking again would only decode the same reduced picture anew.
    m_fullAsked = true;
    ++m_fullDecodes;
    const quint64 shown = m_shown;
    const QSize expected = m_fileSize;
    const int target = m_turn;
    const int angle = Normal(m_openTurn + target);
    RunOnFile<DecodedPicture>(
        m_file, [file = m_file, stamp = m_stamp, angle] {
            DecodedPicture d = DecodeSame(file, stamp);
            d.image = TurnAs32(d.image, angle);
            return d;
        },
        [this, shown, expected, target, angle](DecodedPicture d) {
            if (shown != m_shown || !m_view->HoldsReduced())
                return;
            if (d.IsNull() || d.fullSize != expected) {
                // Asked again at the next zoom, and said again.
                m_fullAsked = false;
                Q_EMIT fullPictureFailed();
                return;
            }
            if (d.IsReduced())
                m_largestOnly = true;
            const QImage held = m_view->Picture();
            if (qint64(d.image.width()) * d.image.height() <= qint64(held.width()) * held.height())
                return;  // nothing more than the view holds
            m_viewTurn = target;
            m_view->SetPicture(d.image, ViewLayout::RotatedSize(expected, angle));
            KickTurn();
        });
}

void ShownPicture::WithFullPicture(std::function<bool(const QImage&)> work, std::function<void(bool)> done)
{
    const QImage held = m_view->Picture();
    if (held.isNull() || !m_view->HoldsReduced()) {
        Run<bool>([work = std::move(work), held, delta = Normal(m_turn - m_viewTurn)] {
            return work(TurnAs32(held, delta));
        }, std::move(done));
        return;
    }
    if (m_largestOnly || m_file.isEmpty() || !m_stamp.IsValid() || TooLargeToDecodeWhole(m_fileSize)) {
        Run<bool>([work = std::move(work)] { return work(QImage()); }, std::move(done));
        return;
    }
    // The view holds a reduced stand-in: the file it came from is decoded
    // again, and only the same picture, whole, will do. Its disk or share
    // may not answer: the user is told after a second, until it does.
    auto read = std::make_shared<OutputRead>();
    const quint64 output = ++m_outputs;
    m_outputSign->Watch(m_file, [read] { return read->WaitsOnMedium(); });
    RunOnFile<bool>(m_file, [work = std::move(work), file = m_file, stamp = m_stamp, expected = m_fileSize,
               angle = Normal(m_openTurn + m_turn), read] {
        const DecodedPicture d = DecodeSame(file, stamp, read.get());
        if (d.IsNull() || d.IsReduced() || d.fullSize != expected)
            return work(QImage());
        return work(TurnAs32(d.image, angle));
    }, [this, output, done = std::move(done)](bool ok) {
        if (output == m_outputs)
            m_outputSign->Stop();
        done(ok);
    });
}
