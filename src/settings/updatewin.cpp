#include "settings/updatewin.h"

#include "app/varoalerts.h"
#include "platform/weblinks.h"
#include "settings/updateverdict.h"
#include "settings/versionsocket.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace {
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& at)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    label->setAlignment(Qt::AlignCenter);
    // The server's text is shown as it is, never as markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& at)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(at);
    button->setAutoDefault(false);
    QFont f = button->font();
    f.setPixelSize(12);
    button->setFont(f);
    return button;
}
} // namespace

UpdateWin::UpdateWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("Check for Updates"), QSize(314, 148), parent)
{
    CreateControls();
}

void UpdateWin::CreateControls()
{
    QWidget* c = Content();
    UpdateText1 = MakeLabel(c, UpdateVerdict::QuestionText(), QRect(12, 12, 290, 16));
    // The server's text is shown whole, a line break after the version too:
    // the first line stays in place and what follows it falls below the line.
    UpdateText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    UpdateCheckBtn = MakeButton(c, QStringLiteral("Check Online for Updates"), QRect(12, 38, 290, 20));
    UpdateText2 = MakeLabel(c,
                            QStringLiteral("To download the latest version of Varolune, visit ")
                                + Platform::ProductPageUrl().host(),
                            QRect(12, 73, 290, 32));
    UpdateText2->setWordWrap(true);
    UpdateSiteBtn = MakeButton(c, QStringLiteral("Visit Official Site"), QRect(112, 112, 190, 20));
    UpdateCancel = MakeButton(c, QStringLiteral("Cancel"), QRect(12, 112, 90, 20));
    setTabOrder(UpdateCheckBtn, UpdateSiteBtn);
    setTabOrder(UpdateSiteBtn, UpdateCancel);

    VersionSocket = new ::VersionSocket(this);
    connect(VersionSocket, &::VersionSocket::PageReceived, this, &UpdateWin::VersionSocket_PageReceived);
    connect(VersionSocket, &::VersionSocket::Error, this, &UpdateWin::VersionSocket_Error);
    connect(UpdateCheckBtn, &QPushButton::clicked, this, &UpdateWin::UpdateCheckBtn_Action);
    connect(UpdateSiteBtn, &QPushButton::clicked, this, &UpdateWin::UpdateSiteBtn_Action);
    connect(UpdateCancel, &QPushButton::clicked, this, &UpdateWin::UpdateCancel_Action);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated,
            UpdateCancel, &QPushButton::click);
}

// The button stays enabled: pressing it again drops the request under way
// and starts another.
void UpdateWin::UpdateCheckBtn_Action()
{
    UpdateText1->setText(UpdateVerdict::LoadingText());
    VersionSocket->Get(Platform::VersionFileUrl());
}

void UpdateWin::UpdateSiteBtn_Action()
{
    Platform::OpenUrl(Platform::ProductPageUrl());
    close();
}

void UpdateWin::UpdateCancel_Action() { close(); }

void UpdateWin::VersionSocket_PageReceived(const QUrl&, int status, const QByteArray& body)
{
    const UpdateVerdict::Verdict verdict = UpdateVerdict::Judge(status, body);
    if (verdict.kind == UpdateVerdict::Kind::Failed) {
        CheckFailed();
        return;
    }
    UpdateText1->setText(UpdateVerdict::StatusText(verdict));
}

void UpdateWin::VersionSocket_Error(int) { CheckFailed(); }

// An error page or a body that is no version says nothing about versions:
// it is reported like an unreachable server, never as "latest".
void UpdateWin::CheckFailed()
{
    UpdateText1->setText(UpdateVerdict::QuestionText());
    VaroGlobals::AlertWarning(this, QStringLiteral("Server could not be reached."),
                              QStringLiteral("Please check your Internet connection or try again later."));
}
