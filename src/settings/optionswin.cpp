/*
 * Builds the fixed-layout news-feed window on SettingsFrame's content area and wires its controls.
 * The address label acts as a link through an event filter installed on it. Entering or pressing
 * underlines it, leaving removes the underline, and releasing opens the feed address in the
 * browser. The copy button puts the same address on the clipboard. Cancel or Escape closes the
 * window, which SettingsFrame then deletes.
 */
#include "settings/optionswin.h"

#include "platform/alerts.h"
#include "platform/weblinks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

namespace {
// Sizes are set in pixels, not points, so the text fits the fixed geometries given below.
void SetPixelFont(QWidget* w, int pixels, bool bold = false)
{
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

// The label and the clipboard both take the address from this one call, so they always show and
// copy the same text.
QString FeedAddress() { return Platform::NewsFeedUrl().toString(); }
} // namespace

OptionsWin::OptionsWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("RSS News Feed"), QSize(354, 146), parent)
{
    CreateControls();
}

void OptionsWin::CreateControls()
{
    QWidget* c = Content();
    OptionsText = new QLabel(
        QStringLiteral("Add the RSS/XML news feed URL below to your favorite news reader to receive "
                       "announcements about the latest Varolune updates and special offers from Quillfen."),
        c);
    OptionsText->setGeometry(12, 12, 330, 56);
    OptionsText->setAlignment(Qt::AlignCenter);
    OptionsText->setWordWrap(true);
    SetPixelFont(OptionsText, 11);

    FeedURLText = new QLabel(FeedAddress(), c);
    FeedURLText->setGeometry(12, 70, 330, 22);
    FeedURLText->setAlignment(Qt::AlignCenter);
    // Plain text keeps the label from reading the address as rich text.
    FeedURLText->setTextFormat(Qt::PlainText);
    FeedURLText->setCursor(Qt::PointingHandCursor);
    SetPixelFont(FeedURLText, 14, true);
    QPalette link = FeedURLText->palette();
    link.setColor(QPalette::WindowText, QColor(0, 68, 153));
    FeedURLText->setPalette(link);
    // The filter sends this label's hover and mouse events to the FeedURLText_ handlers.
    FeedURLText->installEventFilter(this);

    CopyLink = new QPushButton(QStringLiteral("Copy News Feed URL"), c);
    CopyLink->setGeometry(112, 110, 230, 20);
    SetPixelFont(CopyLink, 12);
    OptionsCancel = new QPushButton(QStringLiteral("Cancel"), c);
    OptionsCancel->setGeometry(12, 110, 90, 20);
    SetPixelFont(OptionsCancel, 12);
    setTabOrder(CopyLink, OptionsCancel);

    connect(CopyLink, &QPushButton::clicked, this, &OptionsWin::CopyLink_Action);
    connect(OptionsCancel, &QPushButton::clicked, this, &OptionsWin::OptionsCancel_Action);
    // Escape clicks Cancel, so it closes the window through the same handler as the button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated,
            OptionsCancel, &QPushButton::click);
}

bool OptionsWin::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other watched object go to the base filter unchanged.
    if (watched != FeedURLText)
        return SettingsFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        FeedURLText_MouseEnter();
        break;
    case QEvent::Leave:
        FeedURLText_MouseExit();
        break;
    case QEvent::MouseButtonPress: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        return FeedURLText_MouseDown(at.x(), at.y());
    }
    case QEvent::MouseButtonRelease: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        FeedURLText_MouseUp(at.x(), at.y());
        // The release is consumed too, after the address has been opened.
        return true;
    }
    default:
        break;
    }
    // Enter, Leave and every other event still reach the label itself.
    return false;
}

void OptionsWin::SetUnderline(bool on)
{
    QFont f = FeedURLText->font();
    f.setUnderline(on);
    FeedURLText->setFont(f);
}

void OptionsWin::FeedURLText_MouseEnter() { SetUnderline(true); }
void OptionsWin::FeedURLText_MouseExit() { SetUnderline(false); }

// Taking the press makes the label receive the release, wherever it happens.
bool OptionsWin::FeedURLText_MouseDown(int, int)
{
    SetUnderline(true);
    return true;
}

void OptionsWin::FeedURLText_MouseUp(int, int)
{
    SetUnderline(true);
    Platform::OpenUrl(Platform::NewsFeedUrl());
}

void OptionsWin::CopyLink_Action()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard the user hears a beep and sees a message, and nothing is copied.
    if (!clipboard) {
        Platform::Beep();
        Platform::ShowMessage(this, QStringLiteral("Error Copying News Feed URL to Clipboard"));
        return;
    }
    clipboard->setText(FeedAddress());
}

void OptionsWin::OptionsCancel_Action() { close(); }
