#include "mainwindow/varolune.h"

#include "app/prefstable.h"
#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "browser/commands/itemlook.h"
#include "app/menuvaro.h"
#include "app/quitcommand.h"
#include "app/windowmenuitem.h"
#include "browser/listing/browselisting.h"
#include "mainwindow/controllayout.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/windowbounds.h"
#include "platform/folders.h"
#include "platform/quit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <functional>

namespace {
constexpr QSize kDeclaredContent(700, 493);
const QColor kActiveBack(221, 221, 221);
const QColor kInactiveBack(238, 238, 238);

// The screen whose available area bounds a window stored at topLeft: the one
// that holds its title bar, else the primary screen.
const QScreen* ScreenFor(const QPoint& topLeft, int width)
{
    const QPoint titleBar(topLeft.x() + qMin(width, 100) / 2, topLeft.y() + 10);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(titleBar))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Tells its owner of each expose of a native window: widgets hear nothing
// of it, and the first one is when the window manager's frame is in place.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QObject* parent, std::function<void()> exposed)
        : QObject(parent)
        , m_exposed(std::move(exposed))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            m_exposed();
        return false;
    }

private:
    std::function<void()> m_exposed;
};

} // namespace

Varolune::Varolune(QWidget* parent)
    : QMainWindow(parent)
{
    m_itemLook = new ItemLook(this);
    m_propsLook = new ItemLook(this);
    Layout();
    CreateControls();
    BindControlEvents();
    AddMenuHandlers();
    RunControlOpenEvents();
    WatchMenusForEnabling();
    m_listing = new BrowseListing(m_c.ThumbsList, m_c.FilePropsList, m_c.ThumbsDirLabel, this);
    connect(m_itemLook, &ItemLook::waitingFor, m_listing, &BrowseListing::SetLookWait);
    resize(kDeclaredContent.width(), kDeclaredContent.height() + ChromeHeight());
    Event_Open();
}

Varolune::~Varolune()
{
    QFDataCaster::RemoveListener(this);
}

void Varolune::Layout()
{
    setObjectName(QStringLiteral("Varolune"));
    setWindowTitle(QStringLiteral("Varolune"));
    MenuVaro(menuBar());
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("Content"));
    m_content->setMinimumSize(700, 400);
    m_content->resize(kDeclaredContent);
    setCentralWidget(m_content);
    m_layout = std::make_unique<ControlLayout>(kDeclaredContent);
    // The content area follows the window; the controls follow the content
    // area by their anchors.
    m_content->installEventFilter(this);
    auto* cycle = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), this);
    connect(cycle, &QShortcut::activated, this,
            [this] { Event_KeyDown(QStringLiteral("t"), Qt::ControlModifier); });
}

void Varolune::SetBackColor(const QColor& color)
{
    QPalette look = m_content->palette();
    look.setColor(QPalette::Window, color);
    m_content->setPalette(look);
    m_content->setAutoFillBackground(true);
}

QColor Varolune::BackColor() const
{
    return m_content->palette().color(QPalette::Window);
}

void Varolune::Event_Open()
{
    // The appearance test of the original platform always passes here.
    SetBackColor(kActiveBack);
    QFDataCaster::AddListener(this);
    BuildEditCMenu(0);
    m_c.MediaTabs->SetValue(0);
    m_c.FileInfoPanel->SetValue(0);
    SShowToggle = false;
    ScaleCheck = false;
    IsMoviePlaying = false;
    m_c.MediaPlayer->setVisible(false);
    selmediafile.clear();
    selmediakind.clear();
    selmediatype.clear();
    selthumbdir = Platform::HomeFolder();
    selthumbkind = QStringLiteral("folder");
    VaroGlobals::AddWindowMenu(this, QStringLiteral("Varolune Main Window"));
    SearchPage_Open();
    Event_EnableMenuItems();
}

int Varolune::ChromeHeight() const
{
    if (isVisible())
        return height() - centralWidget()->height();
    int chrome = 0;
    if (const QWidget* bar = menuWidget(); bar && !bar->isHidden())
        chrome += bar->sizeHint().height();
    for (const QToolBar* tools : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        const Qt::ToolBarArea area = toolBarArea(const_cast<QToolBar*>(tools));
        if (!tools->isHidden() && (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea))
            chrome += tools->sizeHint().height();
    }
    if (const QStatusBar* status = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        status && !status->isHidden())
        chrome += status->sizeHint().height();
    return chrome;
}

QRect Varolune::RestoredGeometry() const
{
    const bool restored = !(isMinimized() || isMaximized() || isFullScreen());
    return restored || normalGeometry().isEmpty() ? geometry() : normalGeometry();
}

int Varolune::Top() const { return RestoredGeometry().top(); }
int Varolune::Left() const { return RestoredGeometry().left(); }
int Varolune::Width() const { return RestoredGeometry().width(); }
int Varolune::Height() const { return RestoredGeometry().height() - ChromeHeight(); }

void Varolune::SetBounds(int top, int left, int width, int height)
{
    width = VaroGlobals::Clamped(VaroGlobals::varowidth, width);
    height = VaroGlobals::Clamped(VaroGlobals::varoheight, height);
    m_wantedBounds = QRect(left, top, width, height + ChromeHeight());
    PlaceWanted();
    // Before the window manager has framed the window its title bar is not
    // counted yet: placed again once the frame is known.
    m_awaitingFrame = FrameMargins().isNull();
}

QMargins Varolune::FrameMargins() const
{
    const QWindow* handle = windowHandle();
    return handle && isVisible() ? handle->frameMargins() : QMargins();
}

void Varolune::PlaceWanted()
{
    const QScreen* screen = ScreenFor(m_wantedBounds.topLeft(), m_wantedBounds.width());
    if (!screen) {
        setGeometry(m_wantedBounds);
        return;
    }
    const int chrome = ChromeHeight();
    setGeometry(WindowBounds::Place(m_wantedBounds, FrameMargins(), screen->availableGeometry(),
                                    QSize(700, 400 + chrome)));
}

// The frame arrives after the window is shown: with its first expose, or
// when the window manager announces its extents, which Qt reads again when
// the window next moves or changes. A window that was placed without it is
// placed again then, so its title bar never starts above the screen.
bool Varolune::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (QWindow* handle = windowHandle(); handle && !m_exposeWatch)
            m_exposeWatch = new ExposeWatch(this, [this] { PlaceOnceFramed(); });
        if (m_exposeWatch)
            windowHandle()->installEventFilter(m_exposeWatch);
        PlaceOnceFramed();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        PlaceOnceFramed();
        break;
    default:
        break;
    }
    return handled;
}

void Varolune::PlaceOnceFramed()
{
    if (m_awaitingFrame && !FrameMargins().isNull()) {
        m_awaitingFrame = false;
        PlaceWanted();
    }
}

void Varolune::StoreBounds()
{
    VaroGlobals::varotop = Top();
    VaroGlobals::varoleft = Left();
    VaroGlobals::varowidth = Width();
    VaroGlobals::varoheight = Height();
}

void Varolune::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Event_Activate();
        else
            Event_Deactivate();
    }
}

void Varolune::Event_Activate()
{
    SetBackColor(kActiveBack);
    m_c.MTabBar->Active();
    m_c.ThumbSmTab->Active();
    m_c.ThumbLgTab->Active();
    m_c.ViewTabRect->SetFillColor(QColor(187, 187, 187));
    m_content->update();
}

void Varolune::Event_Deactivate()
{
    SetBackColor(kInactiveBack);
    m_c.MTabBar->Disabled();
    m_c.ThumbSmTab->Disabled();
    m_c.ThumbLgTab->Disabled();
    m_c.ViewTabRect->SetFillColor(QColor(204, 204, 204));
    StoreBounds();
}

void Varolune::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+T arrives through its shortcut; other keys change nothing here and
    // go on as unhandled.
    Event_KeyDown(event->text(), event->modifiers());
    QMainWindow::keyPressEvent(event);
}

void Varolune::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the run: windows with unsaved work ask
    // first, and a Cancel there keeps everything open.
    if (!VaroGlobals::CloseWindowsThatAsk()) {
        event->ignore();
        return;
    }
    Event_Close();
    event->accept();
}

bool Varolune::KeepWithoutDisplay()
{
    StoreBounds();
    return VaroGlobals::SavePrefsFile();
}

void Varolune::Event_Close()
{
    QFDataCaster::RemoveListener(this);
    StoreBounds();
    if (VaroGlobals::SavePrefsFile()) {
        Platform::RequestQuit(0);
        return;
    }
    VaroGlobals::AlertWarning(this, QStringLiteral("Varolune Preferences could not be opened or saved."),
                              QStringLiteral("Please check your user permissions and try running Varolune again."));
    Platform::RequestQuit(1);
}
