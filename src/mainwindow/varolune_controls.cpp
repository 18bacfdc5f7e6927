// Making the window's controls, binding their events to the window's
// handlers, and running their open handlers.
#include "mainwindow/varolune.h"

#include "mainwindow/controllayout.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varotoolbar.h"
#include "mainwindow/windowsplitter.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// Entries are matched to MainControlsFactory::Makers by position, so their order must follow that
// type's order. Each lambda gives the new object the owner or parent it is passed, so Qt's parent
// ownership deletes it with that owner.
const MainControlsFactory::Makers kMakers = {
    [](QObject* owner) -> QTimer* { return new Varolune::SShowTimer(owner); },
    [](QObject* owner) -> QTimer* { return new Varolune::EQTimer(owner); },
    [](QObject* owner) -> QObject* { return new Varolune::SearchFilesThread(owner); },
    [](QObject* owner) -> QObject* { return new Varolune::ThumbsThread(owner); },
    [](QWidget* parent) -> RadPicView* { return new Varolune::MediaCanvas(parent); },
};

} // namespace

// The factory passes fill m_c and lay out the content area. The toolbar is made afterwards and
// parented to the window itself, not to m_content.
void Varolune::CreateControls()
{
    // Both passes share m_c, m_content and the layout, and pass 0 runs first; pass 1 may rely on
    // controls that pass 0 has already stored in m_c.
    MainControlsFactory::CreateControls0(m_c, m_content, *m_layout, kMakers);
    MainControlsFactory::CreateControls1(m_c, m_content, *m_layout, kMakers);
    // Because the toolbar is a child of the window rather than of m_content, findChild on
    // m_content cannot reach it; this is why Control handles it by name.
    m_c.MainToolbar = new VaroToolbar(this);
    // This name must match the literal that Control checks for.
    m_c.MainToolbar->setObjectName(QStringLiteral("MainToolbar"));
    m_c.MainToolbar->setMovable(false);
    m_c.MainToolbar->setFloatable(false);
    m_c.MainToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_c.MainToolbar->setIconSize(QSize(32, 32));
    // Twelve items have to fit the narrowest window (700 pixels).
    m_c.MainToolbar->setStyleSheet(QStringLiteral(
        "QToolButton { font-size: 11px; padding: 1px 0px; margin: 0px; }"));
    // Hiding the toggle action keeps the toolbar out of the window's toolbar context menu, so the
    // user has no menu item that hides it.
    m_c.MainToolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_c.MainToolbar);
}

// Resolves a control by object name. An empty name gives null at once. "MainToolbar" is answered
// from m_c. Any other name is searched recursively under m_content and gives null when nothing
// matches.
QObject* Varolune::Control(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    if (name == QLatin1String("MainToolbar"))
        return m_c.MainToolbar;
    return m_content->findChild<QObject*>(name);
}

// Chooses by the list's concrete type so that each list type empties itself its own way. A plain
// view falls back to removing every row of its model. A view with no model is left untouched.
void Varolune::DeleteAllRows(QAbstractItemView* list)
{
    // The lists empty themselves: a thumbnail list also stops its picture pass.
    if (auto* thumbs = dynamic_cast<ThumbBrowser*>(list))
        thumbs->DeleteAllRows();
    else if (auto* rows = dynamic_cast<RowColorList*>(list))
        rows->DeleteAllRows();
    else if (QAbstractItemModel* model = list->model())
        model->removeRows(0, model->rowCount());
}

// Dereferences every control in m_c and their selection models, so it must run after
// CreateControls has made them all.
void Varolune::BindControlEvents()
{
    const MainControls& c = m_c;
    connect(c.MediaTabs, &PagePanel::Change, this, &Varolune::MediaTabs_Change);
    connect(c.ViewTabs, &PagePanel::Change, this, &Varolune::ViewTabs_Change);

    connect(c.ThumbsList, &QAbstractItemView::doubleClicked, this, &Varolune::ThumbsList_DoubleClick);
    connect(c.FavesLister, &QAbstractItemView::doubleClicked, this, &Varolune::FavesLister_DoubleClick);
    connect(c.SearchLister, &QAbstractItemView::doubleClicked, this, &Varolune::SearchLister_DoubleClick);
    // These connect to the selection model the view has now; if setModel is later called on the
    // view, it gets a new selection model and these signals stop arriving.
    connect(c.ThumbsList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Varolune::ThumbsList_Change);
    connect(c.FavesLister->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Varolune::FavesLister_Change);
    connect(c.SearchLister->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Varolune::SearchLister_Change);
    // A change of selection changes what the menus allow; recompute at once so
    // that a shortcut of an item that no longer applies does not fire.
    for (ThumbBrowser* list : {c.ThumbsList, c.FavesLister, c.SearchLister})
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &Varolune::Event_EnableMenuItems);
    // Key presses on these three objects now pass through eventFilter below, which routes them to
    // the matching _KeyDown handler.
    for (QObject* keyed : {static_cast<QObject*>(c.ThumbsList), static_cast<QObject*>(c.FavesLister),
                           static_cast<QObject*>(c.SearchField)})
        keyed->installEventFilter(this);

    // A table of each button with the handler for its Action signal, so one loop makes all sixteen
    // connections.
    const std::pair<SegViewButton*, void (Varolune::*)()> buttons[] = {
        {c.BrNewDirBtn, &Varolune::BrNewDirBtn_Action},
        {c.BrDeleteBtn, &Varolune::BrDeleteBtn_Action},
        {c.BrOptionsBtn, &Varolune::BrOptionsBtn_Action},
        {c.ThumbsBackBtn, &Varolune::ThumbsBackBtn_Action},
        {c.FNewListBtn, &Varolune::FNewListBtn_Action},
        {c.FDeleteBtn, &Varolune::FDeleteBtn_Action},
        {c.FOptionsBtn, &Varolune::FOptionsBtn_Action},
        {c.FSelNoteBtn, &Varolune::FSelNoteBtn_Action},
        {c.FaveBackBtn, &Varolune::FaveBackBtn_Action},
        {c.SearchBtn, &Varolune::SearchBtn_Action},
        {c.PlayEndBtn, &Varolune::PlayEndBtn_Action},
        {c.PlaySkipBtn, &Varolune::PlaySkipBtn_Action},
        {c.PlayControlBtn, &Varolune::PlayControlBtn_Action},
        {c.PlayRewindBtn, &Varolune::PlayRewindBtn_Action},
        {c.PlayBeginBtn, &Varolune::PlayBeginBtn_Action},
        {c.PlayPrefsBtn, &Varolune::PlayPrefsBtn_Action},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &SegViewButton::Action, this, handler);

    // The timers here are the SShowTimer and EQTimer subclasses made by kMakers. Their timeout
    // still drives these handlers.
    connect(c.SShowTimer, &QTimer::timeout, this, &Varolune::SShowTimer_Action);
    connect(c.EQTimer, &QTimer::timeout, this, &Varolune::EQTimer_Action);
    connect(c.HorzSplitter, &WindowSplitter::SplitterMoved, this, &Varolune::HorzSplitter_SplitterMoved);
    connect(c.WinSplitter, &WindowSplitter::SplitterMoved, this, &Varolune::WinSplitter_SplitterMoved);
    connect(c.MediaPlayer, &MoviePlayer::Played, this, &Varolune::MediaPlayer_Play);
    connect(c.MediaPlayer, &MoviePlayer::Stopped, this, &Varolune::MediaPlayer_Stop);
    connect(c.PlaySlider, &CanvasSlider::MouseUp, this, &Varolune::PlaySlider_MouseUp);

    connect(c.FavesLister, &ThumbBrowser::Open, this, &Varolune::FavesLister_Open);
    connect(c.ThumbsList, &ThumbBrowser::ThumbPicsUpdated, this, &Varolune::ThumbsList_ThumbPicsUpdated);
    connect(c.FavesLister, &ThumbBrowser::ThumbPicsUpdated, this, &Varolune::FavesLister_ThumbPicsUpdated);
    connect(c.ThumbSmTab, &ThumbToggle::Open, this, &Varolune::ThumbSmTab_Open);
    connect(c.ThumbLgTab, &ThumbToggle::Open, this, &Varolune::ThumbLgTab_Open);
    connect(c.BrowseTab, &PillButton::Open, this, &Varolune::BrowseTab_Open);
    connect(c.FavesTab, &PillButton::Open, this, &Varolune::FavesTab_Open);
    connect(c.SearchTab, &PillButton::Open, this, &Varolune::SearchTab_Open);
    connect(c.ThumbSmTab, &ThumbToggle::MouseUp, this, &Varolune::ThumbSmTab_MouseUp);
    connect(c.ThumbLgTab, &ThumbToggle::MouseUp, this, &Varolune::ThumbLgTab_MouseUp);
    // Each pill tab has four mouse signals; the table keeps each tab's four handlers together so
    // they are bound in one loop.
    const struct {
        PillButton* tab;
        void (Varolune::*down)();
        void (Varolune::*up)();
        void (Varolune::*enter)();
        void (Varolune::*exit)();
    } tabs[] = {
        {c.BrowseTab, &Varolune::BrowseTab_MouseDown, &Varolune::BrowseTab_MouseUp,
         &Varolune::BrowseTab_MouseEnter, &Varolune::BrowseTab_MouseExit},
        {c.FavesTab, &Varolune::FavesTab_MouseDown, &Varolune::FavesTab_MouseUp,
         &Varolune::FavesTab_MouseEnter, &Varolune::FavesTab_MouseExit},
        {c.SearchTab, &Varolune::SearchTab_MouseDown, &Varolune::SearchTab_MouseUp,
         &Varolune::SearchTab_MouseEnter, &Varolune::SearchTab_MouseExit},
    };
    for (const auto& t : tabs) {
        connect(t.tab, &PillButton::MouseDown, this, t.down);
        connect(t.tab, &PillButton::MouseUp, this, t.up);
        connect(t.tab, &PillButton::MouseEnter, this, t.enter);
        connect(t.tab, &PillButton::MouseExit, this, t.exit);
    }
    connect(c.MainToolbar, &QToolBar::actionTriggered, this, &Varolune::MainToolbar_Action);
}

// Mixes the window's own _Open steps with the controls' Event_Open, each called once, in a fixed
// sequence.
void Varolune::RunControlOpenEvents()
{
    // In the order the controls are made, so each tab is placed after the
    // one before it has sized itself.
    ViewTabRect_Open();
    SelTabRect_Open();
    m_c.SearchLister->Event_Open();
    m_c.FavesLister->Event_Open();
    SearchStatus_Open();
    m_c.ThumbsList->Event_Open();
    HorzSplitter_Open();
    WinSplitter_Open();
    ViewTabs_Open();
    m_c.ThumbSmTab->Event_Open();
    m_c.ThumbLgTab->Event_Open();
    m_c.BrowseTab->Event_Open();
    m_c.FavesTab->Event_Open();
    m_c.SearchTab->Event_Open();
    MainToolbar_Open();
}

// Serves two roles. Resize events of m_content are passed to the layout, and key presses of the
// three watched controls are sent to their handlers. Everything else goes to QMainWindow.
bool Varolune::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize) {
        m_layout->ResizeContent(static_cast<QResizeEvent*>(event)->size());
        // Returning false lets m_content still receive its own resize event after the layout has
        // been updated.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    // The handlers get the typed text, not the key code.
    const QString key = static_cast<QKeyEvent*>(event)->text();
    // The handler's result becomes the filter's result: true swallows the key, and false lets the
    // control process it as well.
    if (watched == m_c.ThumbsList)
        return ThumbsList_KeyDown(key);
    if (watched == m_c.FavesLister)
        return FavesLister_KeyDown(key);
    if (watched == m_c.SearchField)
        return SearchField_KeyDown(key);
    return QMainWindow::eventFilter(watched, event);
}
