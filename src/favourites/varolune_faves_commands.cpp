// The favourites commands: add a favourite from the Browse or Search list,
// edit or delete the selected favourite or category, add a category; the
// Favorites context menu; and the selection tests behind their enabling
// live in mainwindow/varolune_selection.cpp.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "browser/commands/listrows.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "mainwindow/pagepanel.h"
#include "platform/filerefs.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

namespace {

bool Is(const QString& command, const char* name)
{
    // Case-insensitive, so "add favorite" matches "Add Favorite" as well.
    return command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The element of the one selected Favorites row; an empty node when there is
// none or its path names nothing any more.
pugi::xml_node SelectedElement(const MainControls& c, int& row)
{
    // Set before the early return, so a caller with no single selection gets -1 together with an
    // empty node.
    row = -1;
    if (ListRows::SelCount(c.FavesLister) != 1)
        return pugi::xml_node();
    row = ListRows::SelIndex(c.FavesLister);
    return FavesDoc::Resolve(VaroGlobals::favesxml, c.FavesLister->Cell(row, ThumbModel::PathCol));
}

// Unlike FavesDoc::Nodes::Named this does not test the node type; an empty pugi node's name() is
// an empty string, so an empty node matches no name and callers need no separate null test.
bool Named(const pugi::xml_node& node, const char* name)
{
    return qstrcmp(node.name(), name) == 0;
}

void AddFavorite(Varolune& w, const QDateTime& now)
{
    const MainControls& c = w.Controls();
    const int page = c.MediaTabs->Value();
    // Only the Browse tab (0) and the Search tab (2) have a list to add from; on any other tab
    // list stays null and the command does nothing.
    ThumbBrowser* list = page == 0 ? c.ThumbsList : page == 2 ? c.SearchLister : nullptr;
    if (!list || ListRows::SelCount(list) != 1)
        return;
    const int row = ListRows::SelIndex(list);
    const QString file = ListRows::RowFile(list, row);
    // An empty file means the row holds nothing that can be stored, so the user is told instead of
    // being shown the dialog.
    if (file.isEmpty()) {
        VaroGlobals::AlertWarning(&w,
            QStringLiteral("The selected file could not be saved as a Favorite."),
            QStringLiteral("The file is either not a supported media file or could not be accessed by Varolune."));
        return;
    }
    EditFaveWin dialog(&w);
    dialog.newfave = true;
    dialog.setWindowTitle(QStringLiteral("Add to Favorites"));
    // The name defaults to the file's name with no folders, so "/a/b/clip.mov" gives "clip.mov".
    dialog.FaveNameField->setText(QFileInfo(file).fileName());
    dialog.favefile = file;
    dialog.favekind = list->Cell(row, ThumbModel::KindCol);
    dialog.favetype = list->Cell(row, ThumbModel::FormatCol);
    dialog.ShowSource(file);
    dialog.PopulateMenu();
    // A new favourite is stamped with the time the command began, as year-month-day and 24-hour
    // hours:minutes:seconds.
    dialog.SetTimeStamp(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    dialog.exec();
}

void EditCategory(Varolune& w, const pugi::xml_node& cat)
{
    EditDirWin dialog(&w);
    dialog.catnode = cat;
    dialog.Populate(4);
    dialog.exec();
}

void EditFavorite(Varolune& w, const pugi::xml_node& node)
{
    FavesDoc::Favourite fave;
    // An element that cannot be read opens no dialog; the same alert as a failed save is shown
    // over the main window.
    if (!FavesDoc::ReadFavourite(node, fave)) {
        FavesSaving::SaveFailedAlert(FavesSaving::Subject::Favourite, &w);
        return;
    }
    EditFaveWin dialog(&w);
    dialog.newfave = false;
    dialog.favenode = node;
    dialog.setWindowTitle(QStringLiteral("Edit Favorite"));
    dialog.FaveNameField->setText(fave.name);
    dialog.favekind = fave.kind;
    dialog.favetype = fave.type;
    dialog.NotesField->setPlainText(FavesDoc::ShownNotes(fave.notes));
    // When the reference resolves to no path or to a file that no longer exists, favefile stays
    // empty and the dialog shows the source as missing, while name, notes and category can still
    // be edited.
    const QString file = Platform::ResolveFileRef(fave.reference);
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        dialog.favefile = file;
        dialog.ShowSource(file);
    } else {
        dialog.ShowSourceMissing();
    }
    dialog.PopulateMenu();
    // An edited favourite keeps its stored date rather than taking the current time.
    dialog.SetTimeStamp(fave.date);
    dialog.exec();
}

void DeleteFavorite(Varolune& w)
{
    const MainControls& c = w.Controls();
    int row = -1;
    pugi::xml_node node = SelectedElement(c, row);
    const bool category = Named(node, "cat");
    // Only "cat" and "file" elements are deleted; an empty node or any other element leaves the
    // command without effect.
    if (!node || (!category && !Named(node, "file")))
        return;
    // The question runs the event loop, in which an earlier save may fail and
    // undo changes: the element asked about may be gone by the answer.
    const quint64 generation = FavesDoc::Generation();
    const int answer = category
        ? VaroGlobals::AlertChoice(&w,
            QStringLiteral("Are you sure you want to delete the selected Category?"),
            QStringLiteral("Deleting a Category will also delete any Favorites that belong to that Category."), 1)
        : VaroGlobals::AlertChoice(&w,
            QStringLiteral("Are you sure you want to delete the selected Favorite?"),
            QStringLiteral("Deleting a Favorite does NOT delete the original file.  It only deletes the "
                           "Favorite reference."), 1);
    if (answer != 1)
        return;
    if (FavesDoc::Generation() != generation) {
        // The delete was asked for: it is answered, not dropped unseen.
        VaroGlobals::AlertWarning(&w,
            category ? QStringLiteral("The selected Category was not deleted.")
                     : QStringLiteral("The selected Favorite was not deleted."),
            QStringLiteral("The Favorites changed while the question was open: an earlier change could not be "
                           "saved and was undone. Please select the item again to delete it."));
        return;
    }
    // The removal is made in the document at once and its save is queued; if the save fails later,
    // FavesSaving undoes it.
    FavesDoc::Change change(VaroGlobals::favesxml);
    change.Remove(node);
    FavesSaving::Commit(change);
    // The path is read before RemoveRow, because after the removal that row holds another item or
    // none.
    const QString removed = c.FavesLister->Cell(row, ThumbModel::PathCol);
    ListRows::RemoveRow(c.FavesLister, row);
    if (category)
        w.UpdateFaveCats(removed);
    else
        w.UpdateFaveFiles(removed);
}

} // namespace

void Varolune::ActionsFaves(const QString& command)
{
    // Taken once per command; only AddFavorite uses it.
    const QDateTime now = QDateTime::currentDateTime();
    if (Is(command, "Add Favorite")) {
        AddFavorite(*this, now);
    } else if (Is(command, "Edit Favorite")) {
        int row = -1;
        const pugi::xml_node node = SelectedElement(m_c, row);
        // With no single selection the node is empty, neither test matches, and nothing opens.
        if (Named(node, "cat"))
            EditCategory(*this, node);
        else if (Named(node, "file"))
            EditFavorite(*this, node);
    } else if (Is(command, "Delete Favorite")) {
        DeleteFavorite(*this);
    } else if (Is(command, "Add Category")) {
        EditDirWin dialog(this);
        dialog.Populate(3);
        dialog.exec();
    }
}

void Varolune::BuildFaveCMenu()
{
    // The entries are the menu bar's own items, with their commands and the
    // state the menu enabling gave them.
    if (FaveConMenu)
        FaveConMenu->deleteLater();
    FaveConMenu = new QMenu(this);
    FaveConMenu->addAction(FaveEditFile());
    FaveConMenu->addAction(FaveEditCat());
    FaveConMenu->addSeparator();
    FaveConMenu->addAction(EditOpenIn());
    FaveConMenu->addAction(EditShowLoc());
    FaveConMenu->addSeparator();
    FaveConMenu->addAction(FaveDelFile());
    FaveConMenu->addAction(FaveDelCat());
    FaveConMenu->addSeparator();
    FaveConMenu->addAction(FileRefresh());
}
