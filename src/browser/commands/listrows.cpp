#include "browser/commands/listrows.h"

#include "browser/thumbs/thumbbrowser.h"
#include "platform/filerefs.h"

#include <QItemSelectionModel>
#include <QSet>

namespace ListRows {
namespace {
QList<int> SelectedRows(const QAbstractItemView* list)
{
    QSet<int> rows;
    if (const QItemSelectionModel* selection = list->selectionModel()) {
        for (const QModelIndex& index : selection->selectedIndexes())
            rows.insert(index.row());
    }
    QList<int> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
} // namespace

int SelCount(const QAbstractItemView* list)
{
    return int(SelectedRows(list).size());
}

int SelIndex(const QAbstractItemView* list)
{
    const QList<int> rows = SelectedRows(list);
    return rows.isEmpty() ? -1 : rows.first();
}

QString Cell(const QAbstractItemView* list, int row, int column)
{
    const QAbstractItemModel* model = list->model();
    if (!model || row < 0 || row >= model->rowCount())
        return QString();
    return model->index(row, column).data(Qt::DisplayRole).toString();
}

QString RowFile(const QAbstractItemView* list, int row)
{
    return Platform::ResolveFileRef(Cell(list, row, ThumbModel::RefCol));
}

void SetCell(ThumbBrowser* list, int row, int column, const QString& text)
{
    ThumbModel* model = list->Model();
    if (row < 0 || row >= model->rowCount() || column <= 0 || column >= ThumbModel::ColumnCount)
        return;
    ThumbRow value = model->Row(row);
    value.cells[size_t(column)] = text;
    model->Replace(row, value);
}

void RemoveRow(ThumbBrowser* list, int row)
{
    ThumbModel* model = list->Model();
    if (row < 0 || row >= model->rowCount())
        return;
    // Left to itself the view would select the next row, and showing that
    // row's file is no part of removing this one.
    if (QItemSelectionModel* selection = list->selectionModel();
        selection && (selection->isRowSelected(row) || selection->currentIndex().row() == row))
        selection->clear();
    model->removeRows(row, 1);
}

} // namespace ListRows
