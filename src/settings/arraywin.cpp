/*
 * A window-modal sheet that edits VaroGlobals::externaldict, a map from display name to
 * application path, but only when dictkind is 0. Add takes a file from a test hook or a file
 * dialog and keeps it only if it is an application. Delete removes the selected row's key. Each
 * change edits the map in place and then rebuilds the list from it. Done, Escape, the window's
 * close and Ctrl+W write the map to the preferences folder; a failed write asks whether to close
 * without saving.
 */
#include "settings/arraywin.h"

#include "app/filetypes.h"
#include "app/menubasic.h"
#include "app/quitcommand.h"
#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "app/varoservices.h"
#include "platform/filemodelrelease.h"
#include "platform/alerts.h"
#include "platform/appnames.h"
#include "platform/folders.h"
#include "settings/externallist.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// A function-local static, so the hook exists on first use whatever the order of static
// construction. Empty means the real file dialog.
ArrayWin::ChooserHook& Hook()
{
    static ArrayWin::ChooserHook hook;
    return hook;
}

void SetPixelFont(QWidget* w, int pixels)
{
    QFont f = w->font();
    f.setPixelSize(pixels);
    w->setFont(f);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& at)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(at);
    // No button becomes the dialog's default, so Return presses none of them by itself.
    button->setAutoDefault(false);
    SetPixelFont(button, 12);
    return button;
}
} // namespace

ArrayWin::ArrayWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Window-modal: only the parent window is blocked, not the rest of the program.
    setWindowModality(Qt::WindowModal);
    // The basic bar over a content area of the sheet's size, as the other
    // settings windows have it.
    auto* bar = new QMenuBar(this);
    MenuBasic(bar);
    BindMenuBasicHandlers(bar);
    m_content = new QWidget(this);
    m_content->setFixedSize(360, 192);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar);
    layout->addWidget(m_content);
    // The window is the content's size plus the menu bar's own height. For example, a bar 24
    // pixels high gives 360 by 216.
    setFixedSize(360, 192 + bar->sizeHint().height());
    CreateControls();
}

void ArrayWin::SetChooserHook(ChooserHook hook) { Hook() = std::move(hook); }

void ArrayWin::CreateControls()
{
    QWidget* c = m_content;
    ArrayLabel = new QLabel(c);
    ArrayLabel->setGeometry(12, 14, 336, 16);
    ArrayLabel->setTextFormat(Qt::PlainText);
    SetPixelFont(ArrayLabel, 12);
    ArrayLister = new QListWidget(c);
    ArrayLister->setGeometry(12, 40, 234, 137);
    ArrayLister->setSelectionMode(QAbstractItemView::SingleSelection);
    ArrayLister->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ArrayLister->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ArrayLister->setIconSize(QSize(16, 16));
    ArrayLister->setUniformItemSizes(true);
    ArrayLister->setAttribute(Qt::WA_MacShowFocusRect, false);
    SetPixelFont(ArrayLister, 12);
    AddBtn = MakeButton(c, QStringLiteral("Add"), QRect(258, 40, 90, 20));
    DeleteBtn = MakeButton(c, QStringLiteral("Delete"), QRect(258, 72, 90, 20));
    SaveBtn = MakeButton(c, QStringLiteral("Done"), QRect(258, 155, 90, 20));

    connect(AddBtn, &QPushButton::clicked, this, &ArrayWin::AddBtn_Action);
    connect(DeleteBtn, &QPushButton::clicked, this, &ArrayWin::DeleteBtn_Action);
    connect(SaveBtn, &QPushButton::clicked, this, &ArrayWin::SaveBtn_Action);
    // Both close shortcuts save as Done does; if the save fails, the sheet stays open behind its
    // question.
    for (const char* key : {"Ctrl+W", "Ctrl+Shift+W"})
        connect(new QShortcut(QKeySequence(QLatin1String(key)), this), &QShortcut::activated,
                this, &ArrayWin::SaveExternals);
}

void ArrayWin::Populate()
{
    // The list is cleared first, so for any dictkind other than 0 it stays empty.
    ArrayLister->clear();
    if (dictkind != 0)
        return;
    const QMap<QString, QString>& apps = VaroGlobals::externaldict;
    // A QMap runs in key order, so the rows come out sorted by display name.
    for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
        auto* row = new QListWidgetItem(it.key(), ArrayLister);
        row->setSizeHint(QSize(0, 18));
        // An entry whose path is empty or gone still gets a row, only without an icon.
        if (!it.value().isEmpty() && QFileInfo::exists(it.value()))
            row->setIcon(VaroGlobals::GetListIcon(it.value()));
    }
    // After a rebuild no row is selected, so Delete does nothing until the user picks one.
    ArrayLister->clearSelection();
    ArrayLister->setCurrentItem(nullptr);
}

bool ArrayWin::IsApplication(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // A regular file counts as an application when it ends in .desktop, in any case, or is
    // executable. So "Tool.DESKTOP" passes without the executable bit, while a folder or missing
    // path never does.
    return info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0
        || info.isExecutable();
}

QString ArrayWin::ChooseApplication()
{
    if (Hook())
        return Hook()();
    QString start;
    // The first applications folder that exists is where the dialog starts; with none, start stays
    // empty and the dialog picks its own.
    for (const QString& folder : Platform::ApplicationsFolders()) {
        if (QFileInfo(folder).isDir()) {
            start = folder;
            break;
        }
    }
    // A dialog of its own, not a sheet of the sheet.
    QFileDialog dialog(nullptr, QStringLiteral("Add New Application"), start);
    const Platform::FileModelRelease released(&dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({FileTypes::AppExeMac().FilterText(), QStringLiteral("Executable Files (*)")});
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancel"));
    // A cancelled dialog, or one with nothing selected, gives an empty string, which AddBtn_Action
    // ignores.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void ArrayWin::AddBtn_Action()
{
    if (dictkind != 0)
        return;
    const QString chosen = ChooseApplication();
    // The second filter lists every file: only an application is taken.
    if (chosen.isEmpty() || !IsApplication(chosen))
        return;
    const QString app = QFileInfo(chosen).absoluteFilePath();
    // Keys are display names: adding a second application with the same display name replaces the
    // first one's path.
    VaroGlobals::externaldict.insert(Platform::AppDisplayName(app), app);
    Populate();
}

void ArrayWin::DeleteBtn_Action()
{
    const QList<QListWidgetItem*> selected = ArrayLister->selectedItems();
    // Exactly one selected row is needed, so the cleared selection after Populate makes this a
    // no-op.
    if (selected.size() != 1 || dictkind != 0)
        return;
    const QString key = selected.first()->text();
    // A row whose text is not a key is reported and nothing is removed.
    if (!VaroGlobals::externaldict.contains(key)) {
        Platform::Beep();
        Platform::ShowMessage(this, QStringLiteral("ArrayLister Item (Key: ") + key
                              + QStringLiteral(") not in editor dictionary."));
        return;
    }
    VaroGlobals::externaldict.remove(key);
    Populate();
}

void ArrayWin::SaveBtn_Action() { SaveExternals(); }

namespace {
const QString kNotSaved = QStringLiteral("Varolune Preferences could not be opened or saved.");
} // namespace

bool ArrayWin::WriteList()
{
    // For other kinds nothing is written and the save counts as done, so Done simply closes.
    if (dictkind != 0)
        return true;
    const QString file = VaroGlobals::PrefsFolderItem(QString::fromLatin1(VaroGlobals::ExternalsFileName));
    // Without a preferences folder the save is not tried and fails.
    return QFileInfo(VaroGlobals::PrefsFolder()).isDir() && ExternalList::Save(file, VaroGlobals::externaldict);
}

bool ArrayWin::SaveExternals()
{
    if (WriteList()) {
        done(QDialog::Accepted);
        return true;
    }
    // Retrying alone could hold the user in the sheet for good.
    Platform::Beep();
    const int answer = Platform::ShowChoice(this,
        kNotSaved,
        QStringLiteral("The list of external applications could not be written. Please check your user "
                       "permissions and press Done to try again, or close the list without saving it; "
                       "its changes stay in use until Varolune quits."),
        QStringLiteral("OK"), QStringLiteral("Close Without Saving"));
    // Any answer other than Close Without Saving leaves the sheet open for another try. The edits
    // stay in the map either way.
    if (answer == 2)
        CloseWithoutSaving();
    return false;
}

void ArrayWin::CloseWithoutSaving() { done(QDialog::Rejected); }

// Escape and the window manager's close press "Done". While Quit closes the
// windows, a list that cannot be written is reported and the sheet closes.
void ArrayWin::reject()
{
    // Outside a quit, Escape and close act as Done, including the question when the write fails.
    if (!VaroGlobals::QuitInProgress()) {
        SaveExternals();
        return;
    }
    // During a quit the write is tried once and a failure is only reported, so the sheet always
    // closes and the quit can continue.
    if (!WriteList())
        VaroGlobals::AlertWarning(this, kNotSaved, QStringLiteral("The list of external applications could not be "
                                                            "written. Please check your user permissions."));
    CloseWithoutSaving();
}
