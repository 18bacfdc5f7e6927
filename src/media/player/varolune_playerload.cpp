// The main window's player loaders and its position query.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "browser/commands/itemlook.h"
#include "app/varoglobals.h"
#include "mainwindow/controllayout.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "media/player/movieplayer.h"
#include "media/player/playerrules.h"
#include "media/view/fileprops.h"
#include "media/view/propsgather.h"
#include "media/view/timetexts.h"
#include "ui/controls/radpicview.h"

#include <QFileInfo>
#include <QLabel>

namespace {
// The player's top edge in window coordinates, under the transport bar.
constexpr int kPlayerTop = 92;


// A length not known yet (its frames still being counted) shows as nothing:
// a guess would be wrong by hours.
QString DurationText(const Movie* movie)
{
    return movie->Duration() > 0 ? TimeTexts::TrkCountUp(movie->Duration()) : QString();
}

// A movie whose frames are past the memory rule is a damaged file, and
// is named: the selection is not to blame.
void TooLargeAlert(QWidget* owner, const QString& file)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("Varolune cannot play this file."),
                              QStringLiteral("The frames of \u201c%1\u201d are too large to be shown. The file may be "
                                             "damaged.")
                                  .arg(QFileInfo(file).fileName()));
}

void SetRow(RowColorList* list, const QString& label, const QString& value)
{
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->Cell(row, 0) == label) {
            if (QTableWidgetItem* cell = list->item(row, 1))
                cell->setText(value);
            return;
        }
    }
}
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
    if (file.isEmpty())
        return;
    // A file gone is passed over; one on a share that does not answer at
    // once is the opening's to give up on, off the window's thread.
    if (const std::optional<ItemLook::Answer> look = ItemLook::Within(file); look && !look->there)
        return;
    for (QWidget* box : {static_cast<QWidget*>(m_c.PlayerBox), static_cast<QWidget*>(m_c.EQBox)}) {
        box->show();
        box->setEnabled(true);
    }
    m_c.MediaPlayer->setVisible(video);
    // The old movie goes (stopped and released in the background) as the
    // new one starts opening, and until that one is there the player shows
    // nothing of the old: no times, slider at the start, the play look.
    m_c.PlayDoneLabel->setText(QStringLiteral("00:00:00"));
    m_c.PlayLeftLabel->setText(QStringLiteral("00:00:00"));
    m_c.PlaySlider->SetValue(0);
    ShowPlayLook(true);
    // Nor do the rows stay those of the old file: the new one's name, type,
    // size and dates are known at once, its length and tag once it opened.
    // The size and dates are asked off the window's thread: its share may
    // not answer.
    m_c.FilePropsList->DeleteAllRows();
    const QString typeText = video ? FileProps::VideoTypeText(type) : FileProps::AudioTypeText(type);
    PropsGather::Of(m_c.FilePropsList)
        .Gather([file, typeText] { return std::optional<PropRows>(FileProps::OpeningRows(file, typeText)); },
                [list = m_c.FilePropsList](const std::optional<PropRows>& rows) {
                    for (const PropRow& row : *rows)
                        list->AddRow(row.label, row.value);
                });
    const Movie::Tone tone{VaroGlobals::varovolume, VaroGlobals::varobass, VaroGlobals::varotreble};
    m_c.MediaPlayer->Load(
        file, tone,
        [this, file, type, video, useZoom](Movie::Failure failure, const QString& missing) {
            if (Movie* movie = m_c.MediaPlayer->GetMovie()) {
                MaxPosition = movie->Duration();
                // A stream that tells its length late: the timer, the slider,
                // Track End and the row follow.
                connect(movie, &Movie::DurationChanged, this, [this](double seconds) {
                    MaxPosition = seconds;
                    SetRow(m_c.FilePropsList, QStringLiteral("Duration: "), TimeTexts::TrkCountUp(seconds));
                });
                // The tone was set when the pipeline was built; the stored
                // values may have changed since.
                m_c.MediaPlayer->SetVolume(VaroGlobals::varovolume);
                // Laid out from the base size; again when a container shows
                // its picture only once it plays.
                const auto layOut = [this, video, useZoom](QSize base) {
                    QRect place = ControlRects().Rect(QStringLiteral("MediaPlayer"));
                    place.moveTo(ControlRects().Rect(QStringLiteral("PlayerBox")).left(), kPlayerTop);
                    const QSize pane = ControlRects().Rect(QStringLiteral("MediaCanvas")).size();
                    const PlayerRules::Room room{pane.width() - 10, pane.height() - 10 - kPlayerTop};
                    if (video)
                        place.setSize(PlayerRules::VideoLayout(base, ScaleCheck, useZoom, zoomWidth, zoomHeight, room));
                    ControlRects().SetRect(QStringLiteral("MediaPlayer"), place);
                };
                IsEQReady = InitEQBands(movie) == 0;
                m_c.EQTimer->start();
                SetBass(movie, VaroGlobals::varobass);
                SetTreble(movie, VaroGlobals::varotreble);
                layOut(movie->NaturalSize());
                if (video)
                    connect(movie, &Movie::PictureFound, this, [this, layOut](QSize size) {
                        layOut(size);
                        SetRow(m_c.FilePropsList, QStringLiteral("Pixels: "), FileProps::PixelText(size));
                    });
                // Frames past the memory rule later on stop the movie there.
                connect(movie, &Movie::Failed, this, [this, movie, file] {
                    if (movie->FramesTooLarge())
                        TooLargeAlert(this, file);
                });
                ShowPlayLook(false);
                m_c.MediaPlayer->Play();
            }
            // The opened file's rows replace the opening ones, even late.
            // Its size, dates and tag are read on the queue of its medium:
            // a share that stopped answering holds them, never the window
            // nor the alert below.
            const Movie* opened = m_c.MediaPlayer->GetMovie();
            const double duration = opened ? opened->Duration() : 0.0;
            const QSize base = opened ? opened->NaturalSize() : QSize(0, 0);
            PropsGather::Of(m_c.FilePropsList)
                .Gather(file,
                        [file, type, video, duration, base] {
                            return std::optional<PropRows>(video ? FileProps::VideoRows(file, type, duration, base)
                                                                 : FileProps::AudioRows(file, type, duration));
                        },
                        [this, list = m_c.FilePropsList, video](const std::optional<PropRows>& rows) {
                            list->DeleteAllRows();
                            for (const PropRow& row : *rows)
                                list->AddRow(row.label, row.value);
                            // The length and the picture may have been told
                            // meanwhile.
                            if (Movie* movie = m_c.MediaPlayer->GetMovie()) {
                                SetRow(list, QStringLiteral("Duration: "), DurationText(movie));
                                if (video)
                                    SetRow(list, QStringLiteral("Pixels: "),
                                           FileProps::PixelText(movie->NaturalSize()));
                            }
                        });
            // A kind the lists send here but whose decoder is not installed
            // says so, rather than showing an empty player.
            if (failure == Movie::Failure::MissingDecoder)
                VaroGlobals::AlertWarning(this,
                    QStringLiteral("Varolune cannot play this file."),
                    QStringLiteral("A decoder it needs is not installed (%1).").arg(missing));
            // A file that never gave its first sound or picture is named:
            // its disk or share may have stopped answering.
            if (failure == Movie::Failure::NotAnswering)
                VaroGlobals::AlertWarning(
                    QStringLiteral("Varolune cannot play this file."),
                    QStringLiteral("\u201c%1\u201d does not answer. The disk or network share it is on may have "
                                   "stopped responding.")
                        .arg(QFileInfo(file).fileName()));
            if (failure == Movie::Failure::TooLarge)
                TooLargeAlert(this, file);
            // Nor is a media system that never finished starting waited for.
            if (failure == Movie::Failure::NoMediaSystem)
                VaroGlobals::AlertWarning(this,
                    QStringLiteral("Varolune cannot play this file."),
                    QStringLiteral("The media system did not finish starting. Please quit Varolune and start it again."));
        });
}

double Varolune::GetPlayerPosition()
{
    if (!m_c.MediaPlayer->HasMovie() || m_c.ViewTabs->Value() != 1)
        return 0;
    return m_c.MediaPlayer->Position();
}
