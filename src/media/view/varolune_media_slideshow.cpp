// The slideshow: each tick moves the selection of the list in front one row
// down, and the list's own change handling shows the row. A movie or a sound
// on the player page is waited for until it has played to its end, a picture
// until it is shown (or has failed), and each is shown a whole interval.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "browser/commands/itemlook.h"
#include "browser/commands/listrows.h"
#include "browser/thumbs/thumbbrowser.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "media/player/playerrules.h"
#include "media/view/shownpicture.h"
#include "ui/pictures/pictures.h"

#include <QAction>
#include <QApplication>

namespace {

ThumbBrowser* ListInFront(const MainControls& c)
{
    switch (c.MediaTabs->Value()) {
    case 2: return c.SearchLister;
    case 1: return c.FavesLister;
    default: return c.ThumbsList;
    }
}

} // namespace

void Varolune::ActionSlideShow()
{
    SShowToggle = !SShowToggle;
    TBSlideShow->setIcon(QIcon(Pictures::Named(SShowToggle ? QStringLiteral("tbiconslideon")
                                                           : QStringLiteral("tbiconslide"))));
    TBSlideShow->setToolTip(SShowToggle ? QStringLiteral("Slideshow is turned ON")
                                        : QStringLiteral("Slideshow is turned OFF"));
    if (SShowToggle)
        m_c.SShowTimer->start(VaroGlobals::varotimer * 1000);
    else
        m_c.SShowTimer->stop();
    if (QAction* item = ToolsSlideShow()) {
        item->setCheckable(true);
        item->setChecked(SShowToggle);
    }
}

void Varolune::SShowTimer_Action()
{
    // While an alert (or any modal window) waits for the user, the show
    // waits too: a tick would only bring the next file's alert on top of
    // it. It goes on with the first tick after the alert is answered.
    if (QApplication::activeModalWidget())
        return;
    // The item chosen is still being looked at, on a busy machine or a slow
    // share: it is shown (or reported) first.
    if (m_itemLook->Waiting())
        return;
    ThumbBrowser* list = ListInFront(m_c);
    const int i = ListRows::SelIndex(list);
    if (m_c.ViewTabs->Value() == 1 && m_c.MediaPlayer->IsOpening())
        return;  // the movie or sound chosen is still opening: it plays first
    if (m_c.ViewTabs->Value() == 0 && PictureShow().Opening())
        return;  // the picture chosen is still opening: it is shown first
    // The movie or sound shown plays on to its end first: the end where the
    // player's timer stops it. A length whose frames are still counted may
    // be a header's word short of the real end, and the sound goes on past it.
    if (m_c.MediaPlayer->HasMovie() && m_c.ViewTabs->Value() == 1) {
        const Movie* movie = m_c.MediaPlayer->GetMovie();
        if (!PlayerRules::AtEnd(GetPlayerPosition(), movie->DurationFinal() ? MaxPosition : 0.0, movie->AtEnd()))
            return;
    }
    if (list->RowCount() == 0) {
        // Nothing to step through: said once, and the show stops.
        if (SShowToggle)
            ActionSlideShow();
        VaroGlobals::AlertWarning(this, QStringLiteral("Slideshow does not know where to start."),
                                  QStringLiteral("Please select a file before using the Slideshow feature."));
        return;
    }
    const int next = i + 1;
    if (next >= list->RowCount()) {
        // Past the last row the show is over; it stops as if turned off.
        if (SShowToggle)
            ActionSlideShow();
        return;
    }
    list->selectRow(next);
    list->scrollTo(list->model()->index(next, 0));
    // The row after is decoded now, so its turn comes without a wait.
    const int ahead = next + 1;
    if (ahead < list->RowCount() && ListRows::Cell(list, ahead, ThumbModel::KindCol) == QLatin1String("image")) {
        const QString file = ListRows::RowFile(list, ahead);
        if (!file.isEmpty())
            PictureShow().OpenAhead(file, ScaleCheck ? m_c.MediaCanvas->size() : QSize());
    }
}
