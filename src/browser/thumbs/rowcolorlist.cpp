/*
 * Shows a read-only, two-column table of label and value rows with every second row tinted. Each
 * cell is painted through a delegate. The delegate first calls the list's
 * Event_CellBackgroundPaint, which tints the row and then passes the painter to the owner's
 * CellBackgroundPaint hook. After that the default item painting runs, so text and selection are
 * drawn on top of both.
 */
#include "browser/thumbs/rowcolorlist.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class RowColorDelegate : public QStyledItemDelegate {
public:
    explicit RowColorDelegate(RowColorList* list)
        : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The save, clip and restore keep the tint and anything the owner's hook draws inside this
        // cell. They also stop the black pen and brush set there from reaching the default
        // painting.
        painter->save();
        painter->setClipRect(option.rect);
        m_list->Event_CellBackgroundPaint(*painter, option.rect, index.row(), index.column());
        painter->restore();
        // A selected row still shows the platform's selection look on top.
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    RowColorList* m_list;
};

} // namespace

RowColorList::RowColorList(QWidget* parent)
    : QTableWidget(0, 2, parent)
{
    setItemDelegate(new RowColorDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height: the line height of the 11-pixel font plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
    setColumnWidth(0, 90);
    horizontalHeader()->setStretchLastSection(true);
}

bool RowColorList::Event_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column)
{
    // Rows 0, 2, 4 and so on get the tint, so the first row is always tinted; odd rows keep the
    // view's own background.
    if (row % 2 == 0)
        g.fillRect(cell, QColor(237, 243, 255));
    g.setPen(Qt::black);
    g.setBrush(Qt::black);
    return CellBackgroundPaint ? CellBackgroundPaint(g, row, column) : false;
}

void RowColorList::AddRow(const QString& label, const QString& value)
{
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(label));
    setItem(row, 1, new QTableWidgetItem(value));
}

void RowColorList::DeleteAllRows() { setRowCount(0); }

QString RowColorList::Cell(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}
