/*
 * Builds the About window and keeps its Window-menu entry in step with its life. The constructor
 * fixes the window's size, centres it on the primary screen, creates the banner, version, notice
 * and link labels as children, then fills in the version and adds the window to the Window menus.
 * A click, Ctrl+W or the close button all end in closeEvent, which removes the menu entry before
 * WA_DeleteOnClose deletes the window and its labels.
 */
#include "app/aboutwin.h"

#include "ui/pictures/pictures.h"
#include "app/weblabel.h"
#include "app/windowmenuitem.h"
#include "platform/weblinks.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {
const QString kTitle = QStringLiteral("About Varolune");

// Places a child label at fixed bounds with a pixel-sized font and black text, so it reads the
// same under any palette; callers set text and name.
QLabel* MakeLabel(QWidget* parent, const QRect& bounds, int pixelSize, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    label->setGeometry(bounds);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setAlignment(align);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    return label;
}
} // namespace

AboutWin::AboutWin(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    setFixedSize(380, 215);
    // Moves the window so its centre lands on the available area's centre: rect() (0,0,380,215)
    // has centre (189,107), so an area centred at (960,520) puts the corner at (771,413). With no
    // primary screen the position is left as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Must run first: Event_Open writes into AboutVersLabel, which CreateControls creates.
    CreateControls();
    Event_Open();
}

void AboutWin::CreateControls()
{
    LogoHeader = new QLabel(this);
    LogoHeader->setObjectName(QStringLiteral("LogoHeader"));
    LogoHeader->setGeometry(0, 0, 380, 48);
    LogoHeader->setPixmap(Pictures::varobanner());

    AboutVersLabel = MakeLabel(this, {15, 85, 350, 20}, 11, Qt::AlignHCenter | Qt::AlignVCenter);
    AboutVersLabel->setObjectName(QStringLiteral("AboutVersLabel"));

    CopyrightLabel = MakeLabel(this, {15, 115, 350, 63}, 11, Qt::AlignLeft | Qt::AlignTop);
    CopyrightLabel->setObjectName(QStringLiteral("CopyrightLabel"));
    CopyrightLabel->setWordWrap(true);
    CopyrightLabel->setText(QStringLiteral(
        "Copyright \u00A9 2026 Quillfen. All rights reserved. Varolune and the Varolune "
        "logo are trademarks of Quillfen. Playback by GStreamer, interface by Qt; all "
        "other trademarks are the property of their owners."));

    const QUrl page = Platform::MakerUrl(QStringLiteral("/varolune/"));
    QString shown = page.toString();
    // Only the shown text loses its last character; the link still opens the full page.
    shown.chop(1);   // shown without its final slash
    QFWebLabel = new WebLabel(shown, page, this);
    QFWebLabel->setObjectName(QStringLiteral("QFWebLabel"));
    QFWebLabel->setGeometry(15, 179, 350, 23);
    QFWebLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont f = QFWebLabel->font();
    f.setPixelSize(15);
    f.setBold(true);
    QFWebLabel->setFont(f);
    QPalette p = QFWebLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0x00, 0x44, 0x99));
    QFWebLabel->setPalette(p);
}

void AboutWin::Event_Open()
{
    AboutVersLabel->setText(QStringLiteral("Version 4.5 by Quillfen"));
    VaroGlobals::AddWindowMenu(this, kTitle);
}

void AboutWin::mousePressEvent(QMouseEvent*)
{
    close();
}

void AboutWin::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_W && (event->modifiers() & Qt::ControlModifier)) {
        close();
        return;
    }
    // Keys other than Ctrl+W get the default handling.
    QWidget::keyPressEvent(event);
}

void AboutWin::closeEvent(QCloseEvent* event)
{
    // Every way of closing passes through here, so the menu never lists a window that is gone.
    VaroGlobals::RemoveWindowMenu(this);
    QWidget::closeEvent(event);
}
