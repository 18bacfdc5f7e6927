// The Favorites page: a click shows a favourite with its date and notes, a
// double click enters a category or a favourite folder, the delete keys and
// the buttons under the list reach the favourites commands, and a favourite
// file can be dragged out to a folder of the file manager.
#include "mainwindow/varolune.h"

#include "app/varoglobals.h"
#include "browser/commands/browsecontrols.h"
#include "browser/commands/browselistwatch.h"
#include "browser/commands/listrows.h"
#include "favourites/coalescedlabel.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "mainwindow/pagepanel.h"

#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>

namespace {

// The row's file; nothing when it is gone. The list looks at the files on its
// workers after listing, so a row clicked before that still holds the
// reference of a file that may be missing.
QString FaveFile(const ThumbBrowser* list, int row)
{
    const QString file = ListRows::RowFile(list, row);
    return file.isEmpty() || !QFileInfo::exists(file) ? QString() : file;
}

constexpr int kFavoritesPage = 1;

bool IsCategory(const QString& kind) { return kind == QLatin1String("category"); }

bool IsFolderKind(const QString& kind)
{
    return kind == QLatin1String("folder") || kind == QLatin1String("podfolder")
        || kind == QLatin1String("volume") || kind == QLatin1String("ipod");
}

void PopUpFaveMenu(Varolune& w)
{
    w.BuildFaveCMenu();
    w.FaveConMenu->popup(QCursor::pos());
}

} // namespace

void Varolune::FavesLister_Open()
{
    ThumbBrowser* list = m_c.FavesLister;
    if (!list->findChild<BrowseListWatch*>()) {
        auto* watch = new BrowseListWatch(list);
        connect(watch, &BrowseListWatch::ContextOnSelected, this, [this] {
            if (ListRows::SelCount(m_c.FavesLister) == 1)
                PopUpFaveMenu(*this);
        });
        connect(watch, &BrowseListWatch::DragRow, this,
                [this](int, QPoint pos) { FavesLister_DragRow(pos.y()); });
        connect(list, &ThumbBrowser::ThumbPicsFinished, this, [this] {
            CoalescedLabel::Of(m_c.FaveDirLabel)->ShowNow(favetitle);
        });
        // The list showed a change whose save failed: the listed level is
        // listed again from the restored document (a listing under way sees
        // the change and starts again by itself).
        FavesSaving::OnRestored(this, [this] {
            if (faveListing)
                return;
            const bool top = selfavecat == QLatin1String("0");
            const pugi::xml_node node = top ? pugi::xml_node() : FavesDoc::Resolve(VaroGlobals::favesxml, selfavecat);
            if (node)
                LoadFaveCategory(node, selfavecat, favetitle);
            else
                LoadFavorites();
        });
    }
    LoadFavorites();
}

void Varolune::FavesLister_Change()
{
    ThumbBrowser* list = m_c.FavesLister;
    // A selection changed by code while the page is hidden shows nothing.
    if (m_c.MediaTabs->Value() != kFavoritesPage || ListRows::SelCount(list) != 1)
        return;
    const auto* watch = list->findChild<BrowseListWatch*>();
    if (watch && watch->Contextual()) {
        PopUpFaveMenu(*this);
        return;
    }
    const int row = ListRows::SelIndex(list);
    const QString kind = list->Cell(row, ThumbModel::KindCol);
    if (IsCategory(kind)) {
        m_c.FaveNoteField->clear();
        return;
    }
    const QString file = FaveFile(list, row);
    const QString type = list->Cell(row, ThumbModel::FormatCol);
    // Written first, so a missing favourite still shows its date and notes.
    m_c.FaveNoteField->setPlainText(QStringLiteral("Date: ") + list->Cell(row, ThumbModel::DateCol)
                                    + u'\n' + FavesDoc::ShownNotes(list->Cell(row, ThumbModel::NotesCol)));
    if (file.isEmpty())
        BrowseControls::SelectionAlert(this);
    else if (!IsFolderKind(kind))
        LoadMediaFile(file, kind, type, false, false);
}

void Varolune::FavesLister_DoubleClick()
{
    ThumbBrowser* list = m_c.FavesLister;
    if (ListRows::SelCount(list) != 1)
        return;
    const int row = ListRows::SelIndex(list);
    const QString kind = list->Cell(row, ThumbModel::KindCol);
    if (IsCategory(kind)) {
        const QString path = list->Cell(row, ThumbModel::PathCol);
        const pugi::xml_node node = FavesDoc::Resolve(VaroGlobals::favesxml, path);
        if (node)
            LoadFaveCategory(node, path, list->Cell(row, ThumbModel::NameCol));
        return;
    }
    if (!IsFolderKind(kind))
        return;
    const QString folder = FaveFile(list, row);
    if (folder.isEmpty())
        BrowseControls::SelectionAlert(this);
    else
        LoadMediaFile(folder, kind, list->Cell(row, ThumbModel::FormatCol), false, false);
}

bool Varolune::FavesLister_KeyDown(const QString& key)
{
    // Backspace (the Delete key of some keyboards) and Delete.
    if (key == QChar(8) || key == QChar(127))
        ActionsFaves(QStringLiteral("Delete Favorite"));
    return false;
}

bool Varolune::FavesLister_DragRow(int top)
{
    return BrowseControls::DragRowOut(m_c.FavesLister, top);
}

void Varolune::FaveBackBtn_Action()
{
    LoadFavorites();
}

void Varolune::FNewListBtn_Action()
{
    ActionsFaves(QStringLiteral("Add Category"));
}

void Varolune::FDeleteBtn_Action()
{
    ActionsFaves(QStringLiteral("Delete Favorite"));
}

void Varolune::FOptionsBtn_Action()
{
    Event_EnableMenuItems();
    PopUpFaveMenu(*this);
}

void Varolune::FSelNoteBtn_Action()
{
    m_c.FileInfoPanel->SetValue(m_c.FSelNoteBtn->Pressed ? 1 : 0);
}
