/*
 * Helpers for the Browse list: they raise the file-command alerts, show or relist items through
 * the main window, pick the left pane's list, and clear the player and right pane. Each row event
 * first goes through ListedRow, which needs exactly one selected row whose kind passes a test.
 * SelectedRow or ShowListedItem then asks ItemLook whether the file is still there before acting.
 * The watch and the cell editor are made together as children of the list and found again with
 * findChild, so Editor runs WatchBrowseList before looking the editor up.
 */
#include "browser/commands/browsecontrols.h"

#include "app/varoalerts.h"
#include "browser/listing/browselisting.h"
#include "browser/commands/browselistwatch.h"
#include "browser/commands/celleditor.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/itemlook.h"
#include "browser/commands/listrows.h"
#include "browser/commands/selectionrules.h"
#include "browser/thumbs/thumbbrowser.h"
#include "media/player/movieplayer.h"
#include "media/view/shownpicture.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/varolune.h"
#include "settings/arraywin.h"
#include "ui/controls/pillbutton.h"
#include "ui/controls/thumbtoggle.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>

namespace BrowseControls {

using namespace FileCommands;

void Warn(Command command, Outcome outcome, QWidget* owner)
{
    // A success outcome gives an empty message, so no alert is raised for it.
    const AlertText text = AlertFor(command, outcome);
    if (!text.message.isEmpty())
        VaroGlobals::AlertWarning(owner, text.message, text.explanation);
}

void SelectionAlert(QWidget* owner)
{
    // The selection alert reuses the text of the Rename command's Missing outcome.
    Warn(Command::Rename, Outcome::Missing, owner);
}

void NotAnsweringAlert(Command command, const QString& path, QWidget* owner)
{
    // The heading is the Refused outcome's message, and the explanation names only the file's
    // name, so "/Share/a.jpg" shows as "a.jpg".
    VaroGlobals::AlertWarning(owner, AlertFor(command, Outcome::Refused).message,
                              QStringLiteral("\u201c%1\u201d does not answer. The disk or network share it is on "
                                             "may have stopped responding.")
                                  .arg(QFileInfo(path).fileName()));
}

void ShowItem(Varolune& w, const QString& path, const QString& kind, const QString& label)
{
    w.LoadMediaFile(path, kind, label, false, false);
}

void Relist(Varolune& w)
{
    w.LoadThumbnails();
}

ThumbBrowser* ShownList(const MainControls& c)
{
    // Any other tab, the Browse page included, falls back to ThumbsList.
    switch (c.MediaTabs->Value()) {
    case SelectionRules::FavoritesPage: return c.FavesLister;
    case SelectionRules::SearchPage: return c.SearchLister;
    default: return c.ThumbsList;
    }
}

void ShutDownPlayer(const MainControls& c)
{
    c.MediaPlayer->hide();
    // Releasing the movie stops it and frees its file for the rename, move
    // or Trash.
    c.MediaPlayer->Unload();
    // The player and equaliser boxes are disabled as well as hidden, so they take no input while
    // no movie is loaded.
    c.PlayerBox->setEnabled(false);
    c.EQBox->setEnabled(false);
    c.PlayerBox->hide();
    c.EQBox->hide();
}

void EmptyRightPane(Varolune& w, bool picture)
{
    const MainControls& c = w.Controls();
    w.selmediafile.clear();
    // The properties view may have no model; when it has one, every row is removed.
    if (QAbstractItemModel* props = c.FilePropsList->model())
        props->removeRows(0, props->rowCount());
    // The canvas is cleared only when `picture` is true; ShowListedItem passes false and leaves
    // the canvas as it is.
    if (picture)
        c.MediaCanvas->SetPicture(QImage());
}

void WatchBrowseList(Varolune& w)
{
    ThumbBrowser* list = w.Controls().ThumbsList;
    // The watch's presence marks the wiring as done; without this check each call would add
    // another watch and editor, and every signal would be handled again.
    if (list->findChild<BrowseListWatch*>())
        return;
    auto* watch = new BrowseListWatch(list);
    QObject::connect(watch, &BrowseListWatch::ContextOnSelected, &w, [&w] { PopUpEditMenu(w); });
    // Only the y of the position reaches the window; the row number is dropped.
    QObject::connect(watch, &BrowseListWatch::DragRow, &w,
                     [&w](int, QPoint pos) { w.ThumbsList_DragRow(pos.y()); });
    auto* editor = new CellEditor(list);
    QObject::connect(editor, &CellEditor::Finished, &w,
                     [&w, list, editor](int row, int column, const QString& text) {
                         // Only the row of the item the editing began on.
                         if (ListRows::RowFile(list, row) != editor->Subject())
                             return;
                         // The text is written into the cell before the window's action runs, so
                         // that action reads the edited value.
                         ListRows::SetCell(list, row, column, text);
                         w.ThumbsList_CellAction(row, column);
                     });
}

CellEditor& Editor(Varolune& w)
{
    WatchBrowseList(w);
    return *w.Controls().ThumbsList->findChild<CellEditor*>();
}

void PopUpEditMenu(Varolune& w)
{
    // Builds the menu with argument 1; EditExternalApps rebuilds it with 0.
    w.BuildEditCMenu(1);
    w.EditConMenu->popup(QCursor::pos());
}

bool IsPlaceKind(const QString& kind)
{
    // The match is exact and case-sensitive, so "Folder" is not a place.
    return kind == QLatin1String("folder") || kind == QLatin1String("volume");
}

bool IsDragKind(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("video")
           || kind == QLatin1String("audio");
}

bool ListedRow(const ThumbBrowser* list, bool (*wanted)(const QString&), QString& file, QString& kind,
               QString& label)
{
    // Zero or several selected rows both give false, with the out-parameters left as they were.
    if (ListRows::SelCount(list) != 1)
        return false;
    const int row = ListRows::SelIndex(list);
    kind = ListRows::Cell(list, row, ThumbModel::KindCol);
    // `kind` is already written when the test fails, so a false result can still leave the row's
    // kind in it.
    if (!wanted(kind))
        return false;
    file = ListRows::RowFile(list, row);
    label = ListRows::Cell(list, row, ThumbModel::FormatCol);
    return true;
}

void ShowListedItem(Varolune& w, const QString& path, const QString& kind, const QString& label)
{
    // The user moved on: a picture still opening for the item chosen before
    // never lands, whether this one is still there or not. The item it was
    // for is then no longer the one shown.
    if (!IsPlaceKind(kind)) {
        ShownPicture& shown = w.PictureShow();
        // Opening() is read before ForgetOpening() clears it, so the pane is emptied only when a
        // picture was still pending.
        const bool opening = shown.Opening();
        shown.ForgetOpening();
        if (opening)
            EmptyRightPane(w, false);
    }
    // The answer comes later, so path, kind and label are captured as copies, and the window by
    // reference.
    w.ItemLooks().Ask(path, [&w, path, kind, label](const ItemLook::Answer& answer) {
        if (answer.there)
            ShowItem(w, path, kind, label);
        else
            SelectionAlert(&w);
    });
}

bool SelectedRow(const ThumbBrowser* list, bool (*wanted)(const QString&), QString& file,
                 QString& kind, QString& label)
{
    if (!ListedRow(list, wanted, file, kind, label))
        return false;
    const std::optional<ItemLook::Answer> answer = ItemLook::Within(file);
    // No answer means the disk or share did not respond; the event ends without an alert.
    if (!answer)
        return false;
    if (!answer->there) {
        // The alert is placed over the list's top-level window.
        SelectionAlert(list->window());
        return false;
    }
    return true;
}

bool DragRowOut(ThumbBrowser* list, int top)
{
    QString file, kind, label;
    if (!SelectedRow(list, IsDragKind, file, kind, label))
        return false;
    // The drag image is a strip of the viewport starting at `top`, as wide as the viewport and one
    // default row tall; for top 40 and rows of 22 it spans y 40 to 61.
    const QRect outline(0, top, list->viewport()->width(), list->verticalHeader()->defaultSectionSize());
    return DragFileOut(list, file, list->viewport()->grab(outline));
}

void EditExternalApps(Varolune& w)
{
    // An older sheet is replaced, not saved.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Every visible ArrayWin window is closed without saving; hidden ones are left alone.
    for (QWidget* window : windows) {
        if (auto* sheet = qobject_cast<ArrayWin*>(window); sheet && sheet->isVisible())
            sheet->CloseWithoutSaving();
    }
    ArrayWin sheet(&w);
    sheet.setWindowTitle(QStringLiteral("External Helper Applications"));
    sheet.ArrayLabel->setText(QStringLiteral("List of External Helper Applications"));
    sheet.dictkind = 0;
    sheet.Populate();
    // exec() blocks until the sheet closes, so the menu below is rebuilt from the edited list.
    sheet.exec();
    w.BuildEditCMenu(0);
}

} // namespace BrowseControls
