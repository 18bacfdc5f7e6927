#include "media/player/movieplayer.h"

#include "media/view/mediumwaitsign.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <utility>
#include <thread>

namespace {
// Long enough for the first window to show, paint and list its folder.
constexpr int kWarmUpDelayMs = 1000;
// A command the movie's medium has not let through for this long is said
// to wait for it; looked at this often.
constexpr int kCommandNoticeMs = 1000;
constexpr int kCommandLookMs = 100;

std::atomic<int> g_running{0};

// At the very end of the program an open still running gets a short while to
// notice it was cancelled, and the movies being let go a short while to go;
// one that cannot finish (its file stopped answering) is not waited for.
void LetOpensEnd()
{
    QElapsedTimer waited;
    waited.start();
    while ((g_running.load() > 0 || Movie::BeingLetGo() > 0) && waited.elapsed() < 500)
        QThread::msleep(5);
}

} // namespace

// One open: shared by the player and the thread that runs it.
struct MoviePlayer::Job {
    std::atomic<bool> cancel{false};
    std::mutex lock;
    MoviePlayer* player = nullptr;  // null once nobody waits for it; guarded by lock
    Done done;
};

MoviePlayer::MoviePlayer(QWidget* parent)
    : QWidget(parent)
    , m_commandWatch(new QTimer(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_commandWatch->setInterval(kCommandLookMs);
    connect(m_commandWatch, &QTimer::timeout, this, &MoviePlayer::LookAtCommands);
    // A sibling, not a child: it shows while the player is hidden.
    if (parent) {
        m_noticeLine = new QLabel(parent);
        m_noticeLine->setObjectName(QStringLiteral("PlayerNoticeLine"));
        m_noticeLine->setWordWrap(true);
        m_noticeLine->setMargin(6);
        m_noticeLine->setAutoFillBackground(true);
        m_noticeLine->setFrameShape(QFrame::StyledPanel);
        m_noticeLine->hide();
        parent->installEventFilter(this);
    }
    // Mapping the plug-ins' libraries slows whatever else the process maps
    // and faults in at the time, the window's first paint among them: the
    // warm-up waits until the window has settled.
    static const bool warmed = (QTimer::singleShot(kWarmUpDelayMs, qApp, &Movie::Prewarm),
                                qAddPostRoutine(&LetOpensEnd), true);
    Q_UNUSED(warmed)
}

MoviePlayer::~MoviePlayer()
{
    CancelOpening();
    // The window that would hear Stopped is being taken down.
    m_playing = false;
    Release();
}

// Stopping a pipeline joins its threads and unmaps its frame pools: tens of
// milliseconds for a 4K video, a quarter of a second on a busy machine, which
// the window never waits for. Nor does it pause the movie first: that is a
// change of the pipeline's state too, which waits for the sound device and
// the streaming threads; the movie goes from playing straight down on a
// thread of its own, its sound turned off here meanwhile. The file needs no
// releasing first: an open file here is renamed, moved and trashed like any
// other.
void MoviePlayer::Release()
{
    EndCommandNotice();
    if (!m_movie)
        return;
    // Silenced and disconnected there: nothing of the old movie reaches
    // anybody any more.
    Movie::LetGo(std::move(m_movie));
    if (std::exchange(m_playing, false))
        Q_EMIT Stopped();
}

void MoviePlayer::Load(const QString& path, const Movie::Tone& tone, Done done)
{
    ++m_loads;
    CancelOpening();
    Release();
    update();
    auto job = std::make_shared<Job>();
    job->player = this;
    job->done = std::move(done);
    m_opening = job;
    QThread* gui = thread();
    ++g_running;
    std::thread([job, path, tone, gui] {
        Movie::Opened opened = Movie::Open(Movie::Request{path, tone, false, &job->cancel});
        {
            std::lock_guard<std::mutex> hold(job->lock);
            if (job->player && !job->cancel.load()) {
                if (opened.movie)
                    opened.movie->moveToThread(gui);
                auto handed = std::make_shared<Movie::Opened>(std::move(opened));
                MoviePlayer* player = job->player;
                QMetaObject::invokeMethod(
                    player, [player, job, handed] { player->Finish(job, std::move(*handed)); },
                    Qt::QueuedConnection);
            }
        }
        // A movie nobody waits for any more is released here, off the
        // window's thread.
        opened.movie.reset();
        --g_running;
    }).detach();
}

void MoviePlayer::Finish(const std::shared_ptr<Job>& job, Movie::Opened opened)
{
    if (job != m_opening)
        return;
    m_opening.reset();
    m_movie = std::move(opened.movie);
    if (m_movie) {
        connect(m_movie.get(), &Movie::FrameReady, this, qOverload<>(&QWidget::update));
        connect(m_movie.get(), &Movie::EndReached, this, &MoviePlayer::EndReached);
        connect(m_movie.get(), &Movie::Failed, this, &MoviePlayer::EndReached);
    }
    update();
    if (job->done)
        job->done(opened.failure, opened.missing);
    Q_EMIT Opened(HasMovie());
}

void MoviePlayer::CancelOpening()
{
    if (!m_opening)
        return;
    std::lock_guard<std::mutex> hold(m_opening->lock);
    m_opening->cancel.store(true);
    m_opening->player = nullptr;
    m_opening.reset();
}

void MoviePlayer::Unload()
{
    ++m_loads;
    ++m_stopCount;
    CancelOpening();
    Release();
    update();
}

int MoviePlayer::OpensRunning()
{
    return g_running.load();
}

void MoviePlayer::Play()
{
    if (!m_movie || m_playing)
        return;
    m_movie->Play();
    WatchCommands();
    m_playing = true;
    Q_EMIT Played();
}

void MoviePlayer::Stop()
{
    ++m_stopCount;
    if (!m_movie || !m_playing)
        return;
    m_movie->Pause();
    WatchCommands();
    m_playing = false;
    Q_EMIT Stopped();
}

// A movie that runs out (or fails) stops like one that was asked to: paused
// where it is, so a later seek does not start the sound by itself.
void MoviePlayer::EndReached()
{
    if (!m_playing)
        return;
    m_movie->Pause();
    WatchCommands();
    m_playing = false;
    Q_EMIT Stopped();
}

double MoviePlayer::Position() const
{
    return m_movie ? m_movie->Position() : 0.0;
}

void MoviePlayer::SetPosition(double seconds)
{
    if (!m_movie)
        return;
    m_movie->SetPosition(seconds);
    WatchCommands();
}

void MoviePlayer::WatchCommands()
{
    if (!m_commandWatch->isActive())
        m_commandWatch->start();
}

void MoviePlayer::LookAtCommands()
{
    const qint64 waiting = m_movie ? m_movie->CommandWaitingMs() : -1;
    if (waiting < 0) {
        EndCommandNotice();
        return;
    }
    if (!m_commandNoticed && waiting >= kCommandNoticeMs) {
        m_commandNoticed = true;
        HoldNotice(MediumWaitSign::Text(m_movie->Path()));
    }
}

// Stopped, not only left: a look due in the same pass would put the notice
// back.
void MoviePlayer::EndCommandNotice()
{
    m_commandWatch->stop();
    if (std::exchange(m_commandNoticed, false))
        ReleaseNotice();
}

void MoviePlayer::SetVolume(int volume)
{
    if (m_movie)
        m_movie->SetVolume(volume);
}

void MoviePlayer::HoldNotice(const QString& text)
{
    ++m_noticeHolds;
    m_notice = text;
    update();
    ShowNoticeLine();
}

void MoviePlayer::ReleaseNotice()
{
    if (m_noticeHolds > 0 && --m_noticeHolds == 0) {
        m_notice.clear();
        update();
        ShowNoticeLine();
    }
}

bool MoviePlayer::NoticeShown() const
{
    return !Notice().isEmpty() && (isVisible() || (m_noticeLine && m_noticeLine->isVisible()));
}

void MoviePlayer::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    ShowNoticeLine();
}

// A song's player is hidden, and so would be a notice painted over it: the
// line then stands under the transport bar, where a movie's picture starts.
void MoviePlayer::ShowNoticeLine()
{
    if (!m_noticeLine)
        return;
    const QString notice = Notice();
    const bool shown = !notice.isEmpty() && isHidden();
    if (shown) {
        m_noticeLine->setText(notice);
        m_noticeLine->setToolTip(notice);
        PlaceNoticeLine();
        m_noticeLine->raise();
    }
    m_noticeLine->setVisible(shown);
}

void MoviePlayer::PlaceNoticeLine()
{
    const QWidget* page = parentWidget();
    if (!page)
        return;
    // As wide as the page leaves beside the player's own left edge.
    const QPoint at = geometry().topLeft();
    const int width = qMax(120, page->width() - 2 * qMax(0, at.x()));
    m_noticeLine->setGeometry(at.x(), at.y(), width, m_noticeLine->heightForWidth(width));
}

bool MoviePlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_noticeLine
        && !m_noticeLine->isHidden())
        PlaceNoticeLine();
    return QWidget::eventFilter(watched, event);
}

// The picture fills the player but its lowest 16 pixels, which stay dark;
// a notice is written over the top of the picture.
void MoviePlayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    VideoTurn turn;
    const QImage frame = m_movie ? m_movie->DecodedFrame(&turn) : QImage();
    const QRect area(0, 0, width(), qMax(0, height() - 16));
    if (!frame.isNull() && !area.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Turned as it is drawn: a frame turned beforehand would cost a copy
        // of every frame.
        const QSize shown = turn.Size(frame.size());
        p.save();
        p.translate(area.topLeft());
        p.scale(double(area.width()) / shown.width(), double(area.height()) / shown.height());
        p.setTransform(turn.Transform(frame.size()), true);
        p.drawImage(0, 0, frame);
        p.restore();
    }
    const QString notice = Notice();
    if (notice.isEmpty())
        return;
    const QFontMetrics metrics(font());
    // Over the top of the picture: a player larger than its pane shows its top.
    const QRect band(0, 0, width(), metrics.height() + 8);
    p.fillRect(band, QColor(0, 0, 0, 180));
    p.setPen(Qt::white);
    p.drawText(band.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(notice, Qt::ElideMiddle, qMax(0, band.width() - 12)));
}
