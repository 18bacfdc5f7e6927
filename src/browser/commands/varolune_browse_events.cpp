// The Browse list's events and its three buttons: a click shows a file, a
// double click enters a folder, the end of an in-place rename renames the
// file, the delete keys and the delete button ask to delete, and the options
// button pops up the Browse context menu. Contextual clicks and drags reach
// here through the list's watch (BrowseControls).
#include "mainwindow/varolune.h"

#include "browser/commands/browsecontrols.h"
#include "browser/commands/browselistwatch.h"
#include "browser/commands/celleditor.h"
#include "browser/commands/filecommands.h"
#include "browser/commands/listrows.h"
#include "browser/thumbs/thumbbrowser.h"
#include "media/view/shownpicture.h"
#include "platform/filerefs.h"

#include <QLabel>
#include <QTimer>

void Varolune::ThumbsList_Change()
{
    ThumbBrowser* list = m_c.ThumbsList;
    if (ListRows::SelCount(list) != 1)
        return;
    const auto* watch = list->findChild<BrowseListWatch*>();
    const bool contextual = watch && watch->Contextual();
    // The selection changes while the list is still handling the click: the
    // menu, the alert or the file's loading come once the click is done, so
    // no modal window opens in the middle of it.
    QTimer::singleShot(0, this, [this, contextual] {
        ThumbBrowser* list = m_c.ThumbsList;
        if (ListRows::SelCount(list) != 1)
            return;
        if (contextual) {
            BrowseControls::PopUpEditMenu(*this);
            return;
        }
        QString file, kind, label;
        if (BrowseControls::ListedRow(list, [](const QString& k) { return !BrowseControls::IsPlaceKind(k); },
                                          file, kind, label))
            BrowseControls::ShowListedItem(*this, file, kind, label);
    });
}

void Varolune::ThumbsList_DoubleClick()
{
    QString folder, kind, label;
    if (BrowseControls::ListedRow(m_c.ThumbsList, BrowseControls::IsPlaceKind, folder, kind, label))
        BrowseControls::ShowListedItem(*this, folder, kind, label);
}

void Varolune::ThumbsList_CellAction(int row, int column)
{
    using namespace FileCommands;
    ThumbBrowser* list = m_c.ThumbsList;
    const QString name = ListRows::Cell(list, row, column);
    // A change of case alone is a change.
    if (name == origsrctext)
        return;
    // The item the editor was opened for, wherever the selection went since.
    const QString subject = BrowseControls::Editor(*this).Subject();
    const Result r = RenameItem(subject, name);
    if (r.outcome == Outcome::Done) {
        ListRows::SetCell(list, row, ThumbModel::RefCol, Platform::FileRefText(r.path));
        ShownItemMoved(subject, r.path);
        return;
    }
    if (r.outcome == Outcome::Unchanged)
        return;
    ListRows::SetCell(list, row, column, origsrctext);
    BrowseControls::Warn(FileCommands::Command::Rename, r.outcome, this);
}

bool Varolune::ThumbsList_KeyDown(const QString& key)
{
    // The texts of Backspace and forward delete.
    if (key == QChar(0x08) || key == QChar(0x7F))
        ActionsEdit(QStringLiteral("Delete Item"));
    return false;
}

// The drag starts at the mouse's height in the list; true only after the
// target copied the file.
bool Varolune::ThumbsList_DragRow(int top)
{
    return BrowseControls::DragRowOut(m_c.ThumbsList, top);
}

void Varolune::ThumbsList_ThumbPicsUpdated(int row, int count)
{
    m_c.ThumbsDirLabel->setText(QStringLiteral("New Thumbnails ( %1 / %2 )").arg(row).arg(count));
    m_c.ThumbsDirLabel->repaint();
}

void Varolune::BrNewDirBtn_Action()
{
    ActionsEdit(QStringLiteral("Add New Folder"));
}

void Varolune::BrDeleteBtn_Action()
{
    ActionsEdit(QStringLiteral("Delete Item"));
}

void Varolune::BrOptionsBtn_Action()
{
    BrowseControls::PopUpEditMenu(*this);
}
