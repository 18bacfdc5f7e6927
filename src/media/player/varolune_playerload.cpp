// The main window's player loaders and its position query.
#include "mainwindow/varolune.h"

#include "app/varoglobals.h"
#include "mainwindow/controllayout.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "media/player/movieplayer.h"
#include "media/player/playerrules.h"
#include "media/view/fileprops.h"
#include "ui/controls/radpicview.h"

#include <QFileInfo>

namespace {
// The player's top edge in window coordinates, under the transport bar.
constexpr int kPlayerTop = 92;
} // namespace

void Varolune::PlayAudioFile(const QString& file, const QString& type)
{
    LoadMovie(file, type, false, false);
}

void Varolune::PlayVideoFile(const QString& file, const QString& type, bool useZoom)
{
    LoadMovie(file, type, true, useZoom);
}

void Varolune::LoadMovie(const QString& file, const QString& type, bool video, bool useZoom)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    for (QWidget* box : {static_cast<QWidget*>(m_c.PlayerBox), static_cast<QWidget*>(m_c.EQBox)}) {
        box->show();
        box->setEnabled(true);
    }
    m_c.MediaPlayer->setVisible(video);
    m_c.MediaPlayer->Stop();
    // The old movie is stopped and released before the new one opens.
    QSize base(0, 0);
    double duration = 0;
    if (m_c.MediaPlayer->Load(file, type)) {
        Movie* movie = m_c.MediaPlayer->GetMovie();
        MaxPosition = movie->Duration();
        duration = MaxPosition;
        m_c.MediaPlayer->SetVolume(VaroGlobals::varovolume);
        QRect place = ControlRects().Rect(QStringLiteral("MediaPlayer"));
        place.moveTo(ControlRects().Rect(QStringLiteral("PlayerBox")).left(), kPlayerTop);
        const QSize pane = ControlRects().Rect(QStringLiteral("MediaCanvas")).size();
        const PlayerRules::Room room{pane.width() - 10, pane.height() - 10 - kPlayerTop};
        IsEQReady = InitEQBands(movie) == 0;
        m_c.EQTimer->start();
        base = movie->NaturalSize();
        SetBass(movie, VaroGlobals::varobass);
        SetTreble(movie, VaroGlobals::varotreble);
        if (video)
            place.setSize(PlayerRules::VideoLayout(base, ScaleCheck, useZoom, zoomWidth, zoomHeight, room));
        ControlRects().SetRect(QStringLiteral("MediaPlayer"), place);
        ShowPlayLook(false);
        m_c.MediaPlayer->Play();
    }
    const PropRows rows = video ? FileProps::VideoRows(file, type, duration, base)
                                : FileProps::AudioRows(file, type, duration);
    m_c.FilePropsList->DeleteAllRows();
    for (const PropRow& row : rows)
        m_c.FilePropsList->AddRow(row.label, row.value);
}

double Varolune::GetPlayerPosition()
{
    if (!m_c.MediaPlayer->HasMovie() || m_c.ViewTabs->Value() != 1)
        return 0;
    return m_c.MediaPlayer->Position();
}
