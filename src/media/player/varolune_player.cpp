// The main window's transport bar and player timer.
#include "mainwindow/varolune.h"

#include "app/windowopeners.h"
#include "mainwindow/pagepanel.h"
#include "media/player/movieplayer.h"
#include "media/player/playerrules.h"
#include "media/view/timetexts.h"
#include "ui/pictures/pictures.h"

#include <QLabel>
#include <QtMath>

QString Varolune::TrkCountUp(double position)
{
    return TimeTexts::TrkCountUp(position);
}

QString Varolune::TrkCountDown(double position, double length)
{
    return TimeTexts::TrkCountDown(position, length);
}

void Varolune::ShowPlayLook(bool play)
{
    SegViewButton* b = m_c.PlayControlBtn;
    b->NormalPicture = Pictures::Named(play ? QStringLiteral("pbiavplay") : QStringLiteral("pbiavpause"));
    b->PressedPicture = Pictures::Named(play ? QStringLiteral("pbiavplayon") : QStringLiteral("pbiavpauseon"));
    b->Update();
}

void Varolune::MediaPlayer_Play()
{
    IsMoviePlaying = true;
}

void Varolune::MediaPlayer_Stop()
{
    IsMoviePlaying = false;
}

void Varolune::PlayBeginBtn_Action()
{
    if (m_c.MediaPlayer->HasMovie())
        m_c.MediaPlayer->SetPosition(0);
}

void Varolune::PlayEndBtn_Action()
{
    // While the length is not known yet the movie stays where it is.
    if (m_c.MediaPlayer->HasMovie())
        m_c.MediaPlayer->SetPosition(qMax(MaxPosition, m_c.MediaPlayer->Position()));
}

void Varolune::PlaySkipBtn_Action()
{
    if (m_c.MediaPlayer->HasMovie())
        m_c.MediaPlayer->SetPosition(m_c.MediaPlayer->Position() + PlayerRules::SkipStep(IsMoviePlaying));
}

void Varolune::PlayRewindBtn_Action()
{
    if (m_c.MediaPlayer->HasMovie())
        m_c.MediaPlayer->SetPosition(m_c.MediaPlayer->Position() - PlayerRules::SkipStep(IsMoviePlaying));
}

void Varolune::PlayControlBtn_Action()
{
    MoviePlayer* player = m_c.MediaPlayer;
    if (!player->HasMovie())
        return;
    const bool atEnd = PlayerRules::AtEnd(GetPlayerPosition(), MaxPosition, player->GetMovie()->AtEnd());
    if (IsMoviePlaying) {
        if (atEnd)
            return;
        ShowPlayLook(true);
        player->Stop();
        return;
    }
    ShowPlayLook(false);
    if (atEnd)
        player->SetPosition(0);
    player->Play();
}

void Varolune::PlaySlider_MouseUp(int, int)
{
    if (m_c.MediaPlayer->HasMovie())
        m_c.MediaPlayer->SetPosition(double(m_c.PlaySlider->value));
}

void Varolune::PlayPrefsBtn_Action()
{
    VaroGlobals::MShowPrefsPage(1);
}

void Varolune::EQTimer_Action()
{
    if (m_c.ViewTabs->Value() != 1)
        return;
    MoviePlayer* player = m_c.MediaPlayer;
    const double p = GetPlayerPosition();
    if (IsEQReady && player->HasMovie())
        UpdateEQBands();
    const bool loaded = player->HasMovie();
    // A stream may play past a length it has not told yet: what has played
    // is known, so nothing is shown as left and the slider's end is here.
    const double known = loaded ? qMax(MaxPosition, p) : MaxPosition;
    m_c.PlayDoneLabel->setText(loaded ? TrkCountUp(p) : QStringLiteral("00:00:00"));
    m_c.PlayLeftLabel->setText(loaded ? TrkCountDown(p, known) : QStringLiteral("00:00:00"));
    m_c.PlaySlider->Maximum = int(qRound64(known));
    m_c.PlaySlider->SetValue(int(qRound64(p)));
    const bool ended = loaded && player->GetMovie()->AtEnd();
    // A length still being counted may be a header's word, short of the
    // real end: until the count tells, only the stream's end stops it.
    const bool final = !loaded || player->GetMovie()->DurationFinal();
    if (PlayerRules::AtEnd(p, final ? MaxPosition : 0.0, ended)) {
        ShowPlayLook(true);
        player->Stop();
    }
}
