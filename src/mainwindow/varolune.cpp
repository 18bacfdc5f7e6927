#include "mainwindow/varolune.h"

#include "app/prefstable.h"
#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "platform/folders.h"
#include "platform/quit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace {
const QColor kBackground(221, 221, 221);

// Keeps a window's title bar reachable on the desktop, so bounds stored on a
// screen that is gone do not put the window out of sight.
QPoint OnScreen(const QPoint& topLeft, int width)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return topLeft;
    const QPoint titleBar(topLeft.x() + qMin(width, 100) / 2, topLeft.y() + 10);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(titleBar))
            return topLeft;
    }
    const QRect desk = primary->availableVirtualGeometry();
    const int x = qBound(desk.left() - width + 100, topLeft.x(), desk.right() - 100);
    const int y = qBound(desk.top(), topLeft.y(), desk.bottom() - 50);
    return QPoint(x, y);
}
} // namespace

Varolune::Varolune(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Varolune"));
    setWindowTitle(QStringLiteral("Varolune"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    content->setMinimumSize(700, 400);
    setCentralWidget(content);
    resize(700, 493 + ChromeHeight());
    Event_Open();
}

Varolune::~Varolune() = default;

void Varolune::Event_Open()
{
    QPalette look = palette();
    look.setColor(QPalette::Window, kBackground);
    setPalette(look);
    setAutoFillBackground(true);
    centralWidget()->setAutoFillBackground(true);
    selmediafile.clear();
    selmediakind.clear();
    selmediatype.clear();
    selthumbdir = Platform::HomeFolder();
    selthumbkind = QStringLiteral("folder");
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
    const QPoint at = OnScreen(QPoint(left, top), width);
    setGeometry(at.x(), at.y(), width, height + ChromeHeight());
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
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Event_Deactivate();
}

void Varolune::Event_Deactivate()
{
    StoreBounds();
}

void Varolune::closeEvent(QCloseEvent* event)
{
    Event_Close();
    event->accept();
}

void Varolune::Event_Close()
{
    StoreBounds();
    if (VaroGlobals::SavePrefsFile()) {
        Platform::RequestQuit(0);
        return;
    }
    VaroGlobals::AlertWarning(QStringLiteral("Varolune Preferences could not be opened or saved."),
                              QStringLiteral("Please check your user permissions and try running Varolune again."));
    Platform::RequestQuit(1);
}

void Varolune::LoadDefaultThumbs()
{
    // The folder listing starts here once the browser pane exists.
    selthumbdir = Platform::HomeFolder();
    selthumbkind = QStringLiteral("folder");
}
