// The file commands of the main window (ActionsEdit), the Browse context
// menu, "Open in", and the selection predicates that enable them. The work on
// the file system is done by FileCommands, which checks what the system
// answered; here the answer becomes a change of the list or an alert.
#include "mainwindow/varolune.h"

#include "app/extappmenuitem.h"
#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "app/varoservices.h"
#include "browser/commands/browsecontrols.h"
#include "browser/commands/celleditor.h"
#include "browser/listing/choosefolder.h"
#include "browser/commands/filecommands.h"
#include "browser/commands/itemlook.h"
#include "browser/commands/listrows.h"
#include "browser/commands/selectionrules.h"
#include "browser/thumbs/thumbbrowser.h"
#include "favourites/editdirwin.h"
#include "mainwindow/pagepanel.h"
#include "media/view/shownpicture.h"
#include "platform/alerts.h"
#include "platform/folders.h"
#include "platform/weblinks.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

using namespace FileCommands;
using BrowseControls::Warn;

namespace {

bool Is(const QString& command, const char* name)
{
    return command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The selected Browse row that rename, move and delete act on.
struct Target {
    int row = -1;
    QString file;
    QString kind;
};

// Steps shared by rename, move and delete: one selected row whose item
// exists, the player let go of an audio or video file, and no volume or
// read-only item. False when the command ends there.
bool TakeTarget(Varolune& w, Command command, Target& t)
{
    ThumbBrowser* list = w.Controls().ThumbsList;
    if (ListRows::SelCount(list) != 1)
        return false;
    t.row = ListRows::SelIndex(list);
    t.file = ListRows::RowFile(list, t.row);
    t.kind = ListRows::Cell(list, t.row, ThumbModel::KindCol);
    // Its disk or share is asked apart from the window: one that stopped
    // answering fails this command, not the window.
    const std::optional<ItemLook::Answer> look = ItemLook::Within(t.file);
    if (!look) {
        BrowseControls::NotAnsweringAlert(command, t.file, &w);
        return false;
    }
    if (!look->there) {
        Warn(command, Outcome::Missing, &w);
        return false;
    }
    if (t.kind == QLatin1String("audio") || t.kind == QLatin1String("video"))
        BrowseControls::ShutDownPlayer(w.Controls());
    if (!MayChange(t.kind, t.file)) {
        Warn(command, Outcome::ReadOnly, &w);
        return false;
    }
    return true;
}

void RenameItem(Varolune& w)
{
    Target t;
    if (!TakeTarget(w, Command::Rename, t))
        return;
    ThumbBrowser* list = w.Controls().ThumbsList;
    w.origsrctext = ListRows::Cell(list, t.row, ThumbModel::NameCol);
    BrowseControls::Editor(w).Open(t.row, ThumbModel::NameCol, w.origsrctext, t.file);
}

void MoveItem(Varolune& w)
{
    Target t;
    if (!TakeTarget(w, Command::Move, t))
        return;
    const QFileInfo info(t.file);
    const QString start = info.dir().exists() ? info.absolutePath() : Platform::DocumentsFolder();
    const QString folder = ChooseFolder(
        {QStringLiteral("Select New Location"),
         QStringLiteral("Choose a new location to move the selected item."),
         QStringLiteral("Select"), QStringLiteral("Cancel"), start},
        &w);
    if (folder.isEmpty())
        return;
    const Result r = FileCommands::MoveItem(t.file, folder);
    if (r.outcome == Outcome::Done) {
        ListRows::RemoveRow(w.Controls().ThumbsList, t.row);
        w.ShownItemMoved(t.file, r.path);
    } else {
        Warn(Command::Move, r.outcome, &w);
    }
}

void DeleteItem(Varolune& w)
{
    Target t;
    if (!TakeTarget(w, Command::Trash, t))
        return;
    const bool folder = t.kind == QLatin1String("folder");
    const int answer = folder
        ? VaroGlobals::AlertChoice(&w,
            QStringLiteral("Are you sure you want to delete the selected Folder?"),
            QStringLiteral("Deleting a Folder will also permanently delete all Files inside that Folder."), 1)
        : VaroGlobals::AlertChoice(&w,
            QStringLiteral("Are you sure you want to delete the selected File?"),
            QStringLiteral("Choose the Delete button to permanently delete the selected File."), 1);
    if (answer != 1)
        return;
    const Result r = TrashItem(t.file);
    if (r.outcome != Outcome::Done) {
        Warn(Command::Trash, r.outcome, &w);
        return;
    }
    ListRows::RemoveRow(w.Controls().ThumbsList, t.row);
    if (!folder)
        BrowseControls::EmptyRightPane(w, t.kind == QLatin1String("image"));
}

void ShowInFinder(Varolune& w)
{
    const ThumbBrowser* list = BrowseControls::ShownList(w.Controls());
    if (ListRows::SelCount(list) != 1)
        return;
    const int row = ListRows::SelIndex(list);
    const QString file = ListRows::RowFile(list, row);
    if (file.isEmpty())
        return;
    // The listing said what the item is; the share it is on is not asked again.
    if (BrowseControls::IsPlaceKind(ListRows::Cell(list, row, ThumbModel::KindCol))) {
        Platform::OpenUrl(QUrl::fromLocalFile(file));
        return;
    }
    // The file manager is asked only for an item that is there: its disk or
    // share is asked apart from the window, and one that stopped answering
    // fails this command, not the window.
    if (!ItemLook::Within(file)) {
        VaroGlobals::AlertWarning(&w, QStringLiteral("Unable to show the item."),
                                  QStringLiteral("\u201c%1\u201d does not answer. The disk or network share it is on "
                                                 "may have stopped responding.")
                                      .arg(QFileInfo(file).fileName()));
        return;
    }
    VaroGlobals::ShowFileLocation(file);
}

void RefreshList(Varolune& w)
{
    switch (w.Controls().MediaTabs->Value()) {
    case SelectionRules::FavoritesPage:
        w.FaveBackBtn_Action(); // lists the top level of the favourites afresh
        break;
    case SelectionRules::BrowsePage:
        BrowseControls::Relist(w);
        break;
    default:
        break;
    }
}

void AddNewFolder(Varolune& w)
{
    if (w.selthumbdir.isEmpty())
        return;
    const std::optional<ItemLook::Answer> look = ItemLook::Within(w.selthumbdir);
    if (!look) {
        BrowseControls::NotAnsweringAlert(Command::NewFolder, w.selthumbdir, &w);
        return;
    }
    if (!look->folder)
        return;
    if (!MayChange(QStringLiteral("folder"), w.selthumbdir)) {
        Warn(Command::NewFolder, Outcome::ReadOnly, &w);
        return;
    }
    // The sheet makes the folder and reports it through the message caster;
    // the window's receiver then adds its row.
    EditDirWin dialog(&w);
    dialog.pntdir = w.selthumbdir;
    dialog.Populate(1);
    dialog.exec();
}

// The file of the one selected row of the shown page; empty for none.
QString SelectedFile(const Varolune& w)
{
    const ThumbBrowser* list = BrowseControls::ShownList(w.Controls());
    if (ListRows::SelCount(list) != 1)
        return QString();
    return ListRows::RowFile(list, ListRows::SelIndex(list));
}

void OpenInApplication(Varolune& w, const QString& name)
{
    const QString file = SelectedFile(w);
    if (file.isEmpty())
        return;
    const auto app = VaroGlobals::externaldict.constFind(name);
    if (app != VaroGlobals::externaldict.constEnd()) {
        VaroGlobals::OpenFileWithApp(app.value(), file, &w);
        return;
    }
    static const char* const prefixes[] = {"Browse Menu Item (Key: ", "Favorites Menu Item (Key: ",
                                           "Search Menu Item (Key: "};
    const int page = qBound(0, w.Controls().MediaTabs->Value(), 2);
    Platform::Beep();
    Platform::ShowMessage(&w, QLatin1String(prefixes[page]) + name
                          + QStringLiteral(") not in external dictionary."));
}

} // namespace

void Varolune::ActionsEdit(const QString& command)
{
    if (Is(command, "Rename Item"))
        RenameItem(*this);
    else if (Is(command, "Move Item"))
        MoveItem(*this);
    else if (Is(command, "Delete Item"))
        DeleteItem(*this);
    else if (Is(command, "Show in Finder"))
        ShowInFinder(*this);
    else if (Is(command, "Refresh List"))
        RefreshList(*this);
    else if (Is(command, "Add New Folder"))
        AddNewFolder(*this);
    else if (Is(command, "Add New Application"))
        BrowseControls::EditExternalApps(*this);
    else
        OpenInApplication(*this, command);
}

// "Open in" entries carry their application, so an application whose name is
// also a command ("Delete Item") still opens.
void Varolune::OpenSelectedWith(const QString& name, const QString& appPath)
{
    if (appPath.isEmpty()) {
        OpenInApplication(*this, name);
        return;
    }
    // The entry's own application, even when the list was edited since.
    const QString file = SelectedFile(*this);
    if (!file.isEmpty())
        VaroGlobals::OpenFileWithApp(appPath, file, this);
}

void Varolune::BuildEditCMenu(int mode)
{
    BrowseControls::WatchBrowseList(*this);
    if (EditConMenu)
        EditConMenu->deleteLater();
    EditConMenu = new QMenu(this);
    connect(EditConMenu, &QMenu::aboutToShow, this, &Varolune::Event_EnableMenuItems);
    if (mode == 0)
        VaroGlobals::RebuildExtAppMenu(VaroGlobals::externaldict);
    EditConMenu->addAction(EditAddFave());
    EditConMenu->addSeparator();
    EditConMenu->addAction(EditOpenIn());
    EditConMenu->addAction(EditShowLoc());
    EditConMenu->addSeparator();
    EditConMenu->addAction(EditRename());
    EditConMenu->addAction(EditMove());
    if (mode == 1)
        EditConMenu->addAction(EditDelete());
    EditConMenu->addSeparator();
    EditConMenu->addAction(FileOpenFolder());
    EditConMenu->addAction(FileRefresh());
}

namespace {
SelectionRules::ShownSelection Shown(const MainControls& c)
{
    const ThumbBrowser* list = BrowseControls::ShownList(c);
    const int count = ListRows::SelCount(list);
    const QString kind = count == 1
        ? ListRows::Cell(list, ListRows::SelIndex(list), ThumbModel::KindCol) : QString();
    return {c.MediaTabs->Value(), count, kind};
}
} // namespace

bool Varolune::SelectedListFile() { return SelectionRules::ListFile(Shown(m_c)); }
bool Varolune::SelectedOpenIn() { return SelectionRules::OpenIn(Shown(m_c)); }
bool Varolune::SelectedShowFile() { return SelectionRules::ShowFile(Shown(m_c)); }

bool Varolune::SelectedCopyMedia()
{
    const SelectionRules::CopyMedia answer = SelectionRules::CopyMediaFor(Shown(m_c));
    if (QAction* item = EditCopyMedia())
        item->setText(answer.text);
    return answer.enabled;
}
