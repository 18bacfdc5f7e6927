/*
 * Builds a window-modal name dialog whose Save button, not the button box's accept role, decides
 * when it closes. Save passes the parent folder and the typed name to FileCommands::MakeFolder; on
 * Done it keeps the made path and accepts, otherwise it shows the alert for the outcome and stays
 * open.
 */
#include "browser/commands/newfolderdialog.h"

#include "browser/commands/filecommands.h"
#include "app/varoalerts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewFolderDialog::NewFolderDialog(const QString& parentFolder, QWidget* parent)
    : QDialog(parent)
    , m_parent(parentFolder)
{
    setWindowTitle(QStringLiteral("Add New Folder"));
    // Window-modal blocks only the parent window while the dialog is up.
    setWindowModality(Qt::WindowModal);
    auto* label = new QLabel(QStringLiteral("New Folder Name"), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("DirNameField"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    // Only Save's own click is connected, so the dialog closes with a folder only through Save's
    // accept().
    connect(save, &QPushButton::clicked, this, &NewFolderDialog::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void NewFolderDialog::Save()
{
    using namespace FileCommands;
    const Result r = MakeFolder(m_parent, m_field->text());
    if (r.outcome == Outcome::Done) {
        // The path is kept before accept() so MadeFolder can be read after exec returns.
        m_made = r.path;
        accept();
        return;
    }
    const AlertText text = AlertFor(Command::NewFolder, r.outcome);
    VaroGlobals::AlertWarning(text.message, text.explanation);
    m_field->setFocus();
}
