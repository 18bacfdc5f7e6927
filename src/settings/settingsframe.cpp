/*
 * Sets up the shared frame: a fixed-size, centred window sized to the content plus the menu bar.
 * It carries the basic menus and their handlers, close shortcuts, and a Window-menu entry that
 * closeEvent removes again.
 */
#include "settings/settingsframe.h"

#include "app/menubasic.h"
#include "app/windowopeners.h"
#include "app/windowmenuitem.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QShortcut>

SettingsFrame::SettingsFrame(const QString& title, const QSize& contentSize, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    MenuBasic(menuBar());
    BindMenuBasicHandlers(menuBar());
    auto* content = new QWidget(this);
    content->setFixedSize(contentSize);
    setCentralWidget(content);
    // The height adds the menu bar's hinted height, so the content keeps its exact size below the
    // bar.
    setFixedSize(contentSize.width(), contentSize.height() + menuBar()->sizeHint().height());
    VaroGlobals::CentreOnMainScreen(this);
    // The key is compared without letter case, so Ctrl+Shift+W closes too.
    for (const char* key : {"Ctrl+W", "Ctrl+Shift+W"}) {
        auto* closeKey = new QShortcut(QKeySequence(QLatin1String(key)), this);
        connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    }
    VaroGlobals::AddWindowMenu(this, title);
}

void SettingsFrame::closeEvent(QCloseEvent* event)
{
    // The entry is removed on every close event, before the base class handles it.
    VaroGlobals::RemoveWindowMenu(this);
    QMainWindow::closeEvent(event);
}
