// The main window's bass, treble and level display.
#include "mainwindow/varolune.h"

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
    return movie && movie->HasSound() ? 0 : -1;
}

QByteArray Varolune::GetEQBandLevels(Movie* movie, int count)
{
    if (!movie)
        return {};
    const QByteArray levels = movie->Levels();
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
