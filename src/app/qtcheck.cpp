/*
 * A modal notice of fixed size, centred on the primary screen. CreateControls places a logo, the
 * notice text, two buttons and a legal line at fixed coordinates. "Download QuickTime" opens the
 * download page, asks the program to quit with 0 and accepts. "Continue" rejects. Neither button
 * is a default, so Return triggers neither.
 */
#include "app/qtcheck.h"

#include "ui/pictures/pictures.h"
#include "platform/quit.h"
#include "platform/weblinks.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {
// One constant feeds both the notice text and the download address, so the two always agree.
const char kVendorDomain[] = "www.apple.com";

// Sets the geometry and a pixel-sized font in one step, and returns the widget so the caller can
// chain.
template <class W>
W* Place(W* widget, const QRect& bounds, int pixelSize)
{
    widget->setGeometry(bounds);
    QFont f = widget->font();
    f.setPixelSize(pixelSize);
    widget->setFont(f);
    return widget;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& bounds)
{
    auto* button = Place(new QPushButton(caption, parent), bounds, 12);
    // Neither button answers Return.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}
} // namespace

QTcheck::QTcheck(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(QStringLiteral("QuickTime Required"));
    setModal(true);
    setFixedSize(320, 184);
    // The dialog's centre is moved to the centre of the available area. With no screen, it stays
    // where Qt puts it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    CreateControls();
}

QString QTcheck::NoticeText()
{
    return QStringLiteral("QuickTime 6 (or higher) must be installed before using Varolune.")
        + QStringLiteral(" If you do NOT have it, download the latest version FREE from ")
        + QLatin1String(kVendorDomain) + QLatin1Char('.')
        + QStringLiteral("  If you DO have the latest QuickTime installed, then click "
                         "\"Continue.\"");
}

QUrl QTcheck::DownloadPage()
{
    return QUrl(QStringLiteral("https://") + QLatin1String(kVendorDomain)
                + QStringLiteral("/quicktime/download/"));
}

void QTcheck::CreateControls()
{
    QTLogo = Place(new QLabel(this), {10, 12, 92, 102}, 11);
    QTLogo->setObjectName(QStringLiteral("QTLogo"));
    QTLogo->setPixmap(Pictures::qt());

    QTAlert = Place(new QLabel(NoticeText(), this), {112, 12, 198, 102}, 11);
    QTAlert->setObjectName(QStringLiteral("QTAlert"));
    QTAlert->setWordWrap(true);
    QTAlert->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QTLink = MakeButton(this, QStringLiteral("Download QuickTime"), {10, 126, 190, 20});
    QTLink->setObjectName(QStringLiteral("QTLink"));
    connect(QTLink, &QPushButton::clicked, this, &QTcheck::QTLink_Action);

    QTCancel = MakeButton(this, QStringLiteral("Continue"), {210, 126, 100, 20});
    QTCancel->setObjectName(QStringLiteral("QTCancel"));
    connect(QTCancel, &QPushButton::clicked, this, &QTcheck::QTCancel_Action);

    QTLegal = Place(new QLabel(QStringLiteral(
        "QuickTime is a registered trademark of Apple Computer, Inc."), this), {6, 158, 308, 14}, 9);
    QTLegal->setObjectName(QStringLiteral("QTLegal"));
    QTLegal->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // Both labels get black text whatever palette the style gives.
    for (QLabel* label : {QTAlert, QTLegal}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
    }
}

void QTcheck::QTLink_Action()
{
    Platform::OpenUrl(DownloadPage());
    // The page is opened first, then quit is requested, and only then does accept close the
    // dialog.
    Platform::RequestQuit(0);
    accept();
}

void QTcheck::QTCancel_Action()
{
    // Same result as Escape: exec returns Rejected and start-up continues.
    reject();
}
