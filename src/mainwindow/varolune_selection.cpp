// What the selection of the Favorites, Browse and Search lists allows for
// the favourites commands.
#include "mainwindow/varolune.h"

#include "mainwindow/pagepanel.h"

#include <QItemSelectionModel>

namespace {

// The one selected row of a list, or -1 when none or several are selected.
int SingleSelectedRow(const ThumbBrowser* list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

constexpr int kKindColumn = 3;

} // namespace

bool Varolune::SelectedFaveFile()
{
    const int page = m_c.MediaTabs->Value();
    if (page == 0 || page == 2)
        return false;
    const int row = SingleSelectedRow(m_c.FavesLister);
    return row >= 0 && m_c.FavesLister->Cell(row, kKindColumn) != QLatin1String("category");
}

bool Varolune::SelectedFaveCat()
{
    const int page = m_c.MediaTabs->Value();
    if (page == 0 || page == 2)
        return false;
    const int row = SingleSelectedRow(m_c.FavesLister);
    return row >= 0 && m_c.FavesLister->Cell(row, kKindColumn) == QLatin1String("category");
}

bool Varolune::SelectedAddFave()
{
    const int page = m_c.MediaTabs->Value();
    if (page == 1)
        return false;
    return SingleSelectedRow(page == 0 ? m_c.ThumbsList : m_c.SearchLister) >= 0;
}
