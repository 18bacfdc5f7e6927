#pragma once
// Reading and changing the rows of a thumbnail list from the file commands:
// the selection the commands act on, a row's cells and its file.
#include <QString>

class QAbstractItemView;
class ThumbBrowser;

namespace ListRows {

// Selected rows of the list, and the first of them (-1 when none).
int SelCount(const QAbstractItemView* list);
int SelIndex(const QAbstractItemView* list);

// The text cell of a row; empty outside the list.
QString Cell(const QAbstractItemView* list, int row, int column);
// The path the row's stored file reference resolves to; empty when it
// resolves to nothing (category rows, references that are no file URL).
QString RowFile(const QAbstractItemView* list, int row);

void SetCell(ThumbBrowser* list, int row, int column, const QString& text);
void RemoveRow(ThumbBrowser* list, int row);

} // namespace ListRows
