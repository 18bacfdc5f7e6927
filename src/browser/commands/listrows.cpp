/*
 * Reads the selection and the cells of a list view, and changes single rows of a ThumbBrowser's
 * model. SelectedRows turns the selected cells into sorted distinct rows, which SelCount counts
 * and SelIndex takes the first of. Cell and RowFile read display text, RowFile resolving the
 * reference column to a path. SetCell and RemoveRow write through the ThumbModel, with a rebuild
 * of the whole model when it cannot remove a row itself.
 */
#include "browser/commands/listrows.h"

#include "browser/thumbs/thumbbrowser.h"
#include "platform/filerefs.h"

#include <QItemSelectionModel>
#include <QSet>

namespace ListRows {
namespace {
// selectedIndexes gives one index per selected cell, so the set keeps each row once: indexes
// (2,0), (2,1) and (0,3) give rows {0, 2}, a count of 2 and a first row of 0.
QList<int> SelectedRows(const QAbstractItemView* list)
{
    QSet<int> rows;
    // Without a selection model the list is empty, so SelCount gives 0 and SelIndex gives -1.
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
    // A missing model or a row outside 0..rowCount-1 gives an empty string, never an index into
    // another row.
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
    // Column 0 and columns at or past ColumnCount are refused, as are rows outside the model, so
    // nothing is written outside the row's cells.
    if (row < 0 || row >= model->rowCount() || column <= 0 || column >= ThumbModel::ColumnCount)
        return;
    // The row is read whole, one cell is changed and the row is written back through Replace.
    ThumbRow value = model->Row(row);
    value.cells[size_t(column)] = text;
    model->Replace(row, value);
}

void RemoveRow(ThumbBrowser* list, int row)
{
    ThumbModel* model = list->Model();
    if (row < 0 || row >= model->rowCount())
        return;
    // No row is selected afterwards: the selection does not slide onto the
    // next row, which would show that row's file.
    if (QItemSelectionModel* selection = list->selectionModel())
        selection->clear();
    if (model->removeRows(row, 1))
        return;
    // The model offers no removal of its own: write it again without the row.
    QVector<ThumbRow> rows;
    // The rebuild keeps every other row in its order, then clears the model and appends them all
    // at once.
    rows.reserve(model->rowCount() - 1);
    for (int i = 0; i < model->rowCount(); ++i) {
        if (i != row)
            rows.append(model->Row(i));
    }
    model->Clear();
    model->Append(rows);
}

} // namespace ListRows
