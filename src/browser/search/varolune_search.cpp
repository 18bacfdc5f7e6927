// The Search page: the search button and the Return key start and stop the
// search, the search thread's finds and status reach the page, and the
// results list shows, enters, offers its context menu for and drags out the
// found files as the Browse list does.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "browser/commands/browsecontrols.h"
#include "browser/commands/browselistwatch.h"
#include "browser/commands/filecommands.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/listrows.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/progresswheel.h"
#include "ui/pictures/pictures.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

const QString kIdleStatus = QStringLiteral("Search Idle.");

void SetStatus(const MainControls& c, const QString& text)
{
    c.SearchStatus->setText(text);
    c.SearchStatus->repaint();
}

void SetButtonPictures(const MainControls& c, bool searching)
{
    c.SearchBtn->NormalPicture = Pictures::Named(searching ? QStringLiteral("pbicancel")
                                                           : QStringLiteral("pbisearch"));
    c.SearchBtn->PressedPicture = Pictures::Named(searching ? QStringLiteral("pbicancelon")
                                                            : QStringLiteral("pbisearchon"));
    c.SearchBtn->Update();
}

// Hidden indicator, "Search Idle.", the search pictures: after every end of a
// search, whether it completed, was stopped or failed.
void RestoreIdleLook(const MainControls& c)
{
    c.SearchArrows->hide();
    SetStatus(c, kIdleStatus);
    SetButtonPictures(c, false);
}

void PrepareList(ThumbBrowser* list)
{
    list->PrevsNeeded = false;
    list->DeleteAllRows();
    list->scrollToTop();
    list->SetListSize();
}

void AlertForEnd(QWidget* owner, SearchThread::End end)
{
    if (end == SearchThread::End::Failed)
        VaroGlobals::AlertWarning(
            owner, QStringLiteral("An error occurred when listing the contents of this directory or volume."),
            QStringLiteral("If you removed a disk or volume while running Varolune, select \"Refresh "
                           "File Browser\" from the File Menu to resolve this issue. If the error "
                           "persists, check for corrupt files or folders. "));
    else if (end == SearchThread::End::FavesUnreadable)
        VaroGlobals::AlertWarning(
            owner, QStringLiteral("Varolune cannot read the Favorites XML file."),
            QStringLiteral("Please make sure that it is located in the Varolune folder in the "
                           "Preferences directory."));
}

void PopUpSearchMenu(Varolune& w)
{
    w.BuildSearchCMenu();
    w.SearchConMenu->popup(QCursor::pos());
}

} // namespace

void Varolune::SearchPage_Open()
{
    ThumbBrowser* list = m_c.SearchLister;
    if (list->findChild<BrowseListWatch*>())
        return;
    auto* thread = static_cast<SearchThread*>(m_c.SearchFilesThread);
    // Finds and texts that come after the user stopped the search are dropped:
    // the list keeps what it showed at the stop.
    // The rows come made, cached thumbnails and all, so a batch costs the GUI
    // thread no wait on the cache.
    connect(thread, &SearchThread::hitsFound, this,
            [this](const QList<SearchHit>&, const QVector<ThumbRow>& rows, const QStringList& mimes) {
                if (VaroGlobals::varosearch)
                    m_c.SearchLister->AddRows(rows, mimes);
            });
    connect(thread, &SearchThread::statusChanged, this, [this](const QString& text) {
        if (VaroGlobals::varosearch)
            SetStatus(m_c, text);
    });
    connect(thread, &SearchThread::searchEnded, this, [this](SearchThread::End end) {
        AlertForEnd(this, end);
        if (m_c.SearchLister->PrevsNeeded)
            m_c.SearchLister->AddThumbPics();
        RestoreIdleLook(m_c);
        VaroGlobals::varosearch = false;
    });
    auto* watch = new BrowseListWatch(list);
    connect(watch, &BrowseListWatch::ContextOnSelected, this, [this] {
        if (ListRows::SelCount(m_c.SearchLister) == 1)
            PopUpSearchMenu(*this);
    });
    connect(watch, &BrowseListWatch::DragRow, this,
            [this](int, QPoint pos) { SearchLister_DragRow(pos.y()); });
}

void Varolune::SearchActivate()
{
    auto* thread = static_cast<SearchThread*>(m_c.SearchFilesThread);
    const QString text = m_c.SearchField->text();
    if (!VaroGlobals::varosearch && !text.isEmpty() && text != QLatin1String(" ")) {
        VaroGlobals::varosearch = true;
        SetButtonPictures(m_c, true);
        PrepareList(m_c.SearchLister);
        m_c.SearchArrows->show();
        // A run still ending after a stop is superseded: none of its rows,
        // texts or its end reach the page.
        thread->Run(m_c.SrchFilterMenu->Request(text, VaroGlobals::favesxml));
    } else if (VaroGlobals::varosearch) {
        VaroGlobals::varosearch = false;
        thread->Stop();
        RestoreIdleLook(m_c);
    }
}

void Varolune::SearchBtn_Action()
{
    SearchActivate();
}

bool Varolune::SearchField_KeyDown(const QString& key)
{
    if (key == QChar(13))
        SearchActivate();
    return false;
}

void Varolune::SearchStatus_Open()
{
    m_c.SearchStatus->setText(kIdleStatus);
}

void Varolune::SearchLister_Change()
{
    ThumbBrowser* list = m_c.SearchLister;
    // Only a click can change the selection of the shown list; a change made
    // by code while the page is hidden shows nothing and asks nothing.
    if (m_c.MediaTabs->Value() != 2 || ListRows::SelCount(list) != 1)
        return;
    const auto* watch = list->findChild<BrowseListWatch*>();
    if (watch && watch->Contextual()) {
        PopUpSearchMenu(*this);
        return;
    }
    QString file, kind, label;
    if (BrowseControls::ListedRow(list, [](const QString& k) { return !BrowseControls::IsPlaceKind(k); },
                                  file, kind, label))
        BrowseControls::ShowListedItem(*this, file, kind, label);
}

void Varolune::SearchLister_DoubleClick()
{
    QString folder, kind, label;
    if (BrowseControls::ListedRow(m_c.SearchLister, BrowseControls::IsPlaceKind, folder, kind, label))
        BrowseControls::ShowListedItem(*this, folder, kind, label);
}

bool Varolune::SearchLister_DragRow(int top)
{
    return BrowseControls::DragRowOut(m_c.SearchLister, top);
}

void Varolune::BuildSearchCMenu()
{
    // The entries are the menu bar's own items: their commands, enabling and
    // the "Open in" submenu are the bar's.
    if (SearchConMenu)
        SearchConMenu->deleteLater();
    SearchConMenu = new QMenu(this);
    connect(SearchConMenu, &QMenu::aboutToShow, this, &Varolune::Event_EnableMenuItems);
    SearchConMenu->addAction(EditAddFave());
    SearchConMenu->addSeparator();
    SearchConMenu->addAction(EditOpenIn());
    SearchConMenu->addAction(EditShowLoc());
}
