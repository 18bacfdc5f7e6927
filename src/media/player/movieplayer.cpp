#include "media/player/movieplayer.h"

#include <QPainter>

MoviePlayer::MoviePlayer(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool warmed = (Movie::Prewarm(), true);
    Q_UNUSED(warmed)
}

MoviePlayer::~MoviePlayer() = default;

bool MoviePlayer::Load(const QString& path, const QString& label)
{
    Unload();
    m_movie = Movie::Open(path, label);
    if (!m_movie)
        return false;
    connect(m_movie.get(), &Movie::FrameReady, this, qOverload<>(&QWidget::update));
    connect(m_movie.get(), &Movie::EndReached, this, &MoviePlayer::EndReached);
    connect(m_movie.get(), &Movie::Failed, this, &MoviePlayer::EndReached);
    update();
    return true;
}

void MoviePlayer::Unload()
{
    Halt();
    m_movie.reset();
    update();
}

void MoviePlayer::Play()
{
    if (!m_movie || m_playing)
        return;
    m_movie->Play();
    m_playing = true;
    Q_EMIT Played();
}

void MoviePlayer::Stop()
{
    ++m_stopCount;
    Halt();
}

void MoviePlayer::Halt()
{
    if (!m_movie || !m_playing)
        return;
    m_movie->Pause();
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
    m_playing = false;
    Q_EMIT Stopped();
}

double MoviePlayer::Position() const
{
    return m_movie ? m_movie->Position() : 0.0;
}

void MoviePlayer::SetPosition(double seconds)
{
    if (m_movie)
        m_movie->SetPosition(seconds);
}

void MoviePlayer::SetVolume(int volume)
{
    if (m_movie)
        m_movie->SetVolume(volume);
}

// The picture fills the player but its lowest 16 pixels, which stay dark.
void MoviePlayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_movie)
        return;
    const QImage frame = m_movie->Frame();
    const QRect area(0, 0, width(), qMax(0, height() - 16));
    if (!frame.isNull() && !area.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, frame);
    }
}
