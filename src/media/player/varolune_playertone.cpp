// The main window's bass, treble and level display.
#include "mainwindow/varolune.h"

#include "app/varoglobals.h"
#include "media/player/equalizercanvas.h"
#include "media/player/levelbands.h"
#include "media/player/movieplayer.h"

void Varolune::SetBass(Movie* movie, int level)
{
    if (movie)
        movie->SetBass(level);
}

void Varolune::SetTreble(Movie* movie, int level)
{
    if (movie)
        movie->SetTreble(level);
}

int Varolune::InitEQBands(Movie* movie)
{
    // 0 means a movie is loaded and has sound, so the level display may be drawn. -1 covers both
    // no movie and a silent movie, so the caller's IsEQReady stays false for either.
    return movie && movie->HasSound() ? 0 : -1;
}

QByteArray Varolune::GetEQBandLevels(Movie* movie, int count)
{
    if (!movie)
        return {};
    const QByteArray levels = movie->Levels();
    // A null array passes through unchanged so UpdateEQBands can skip drawing. Otherwise only the
    // first count bands are kept.
    return levels.isNull() ? levels : levels.left(count);
}

void Varolune::UpdateEQBands()
{
    const QByteArray levels = GetEQBandLevels(m_c.MediaPlayer->GetMovie(), Movie::LevelBands);
    if (levels.isNull())
        return;
    m_c.Equalizer->DrawPicture(LevelBands::Render(levels, m_c.Equalizer->size()));
}

void Varolune::ClearEQBands()
{
    m_c.Equalizer->DrawPicture(LevelBands::Render(QByteArray(), m_c.Equalizer->size()));
}

// The preferences window saved new sound settings: the loaded movie takes
// the ones that changed.
void Varolune::ApplySoundPrefs(bool volume, bool bass, bool treble)
{
    Movie* movie = m_c.MediaPlayer->GetMovie();
    // With no movie loaded nothing is applied here, since LoadMovie sets the stored volume, bass
    // and treble itself when the next file opens.
    if (!movie)
        return;
    if (volume)
        m_c.MediaPlayer->SetVolume(VaroGlobals::varovolume);
    if (bass)
        SetBass(movie, VaroGlobals::varobass);
    if (treble)
        SetTreble(movie, VaroGlobals::varotreble);
}
