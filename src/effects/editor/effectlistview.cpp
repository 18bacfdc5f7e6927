/*
 * Draws each chain row through EffectRowDelegate (icon, progress bar, name), and in EffectListView
 * handles selection, context clicks, the Delete keys and drag reordering. The delegate's BarRow,
 * BarWidth and FailedRow are plain public state: ShowProgress, ClearProgress and the window set
 * them, and paint reads them. A drag carries the row tagged with the process id and this list's
 * address. A drop is taken only with that same tag, and it then moves the row in the EffectChain
 * directly, right after DragReorderRows is emitted.
 */
#include "effects/editor/effectlistview.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/effecticons.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <unistd.h>

namespace {
constexpr int kRowHeight = 26;
constexpr int kIconSize = 24;
const QColor kBarColor(107, 176, 246);
const QColor kFailedColor(200, 30, 30);
} // namespace

void EffectRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QRect r = opt.rect;
    const bool selected = opt.state & QStyle::State_Selected;
    const bool active = opt.state & QStyle::State_Active;
    if (selected)
        painter->fillRect(r, opt.palette.brush(active ? QPalette::Active : QPalette::Inactive,
                                                QPalette::Highlight));
    // The icon sits 3 pixels in and is centred vertically: in a 26-pixel row its top is (26 - 24)
    // / 2 = 1 pixel down.
    const QRect icon(r.left() + 3, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize);
    const QPixmap pixmap = EffectIcon(index.data(EffectChain::TypeRole).toInt());
    if (!pixmap.isNull())
        painter->drawPixmap(icon, pixmap);
    // The bar is 3 pixels tall, starting 21 down, so it covers the bottom of the 24-pixel icon.
    // Its width is capped at kIconSize.
    if (index.row() == BarRow && BarWidth > 0)
        painter->fillRect(QRect(icon.left(), icon.top() + 21, qMin(BarWidth, kIconSize), 3), kBarColor);
    // save and restore keep the opacity, font and pen set here from carrying over to the next row
    // painted with the same painter.
    painter->save();
    if (!(opt.state & QStyle::State_Enabled))
        painter->setOpacity(0.6);
    const bool failed = index.row() == FailedRow;
    QFont font = opt.font;
    font.setItalic(failed);
    painter->setPen(failed ? kFailedColor
                           : opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(font);
    // The text starts 6 pixels right of the icon and ends 2 pixels before the row's right edge.
    painter->drawText(r.adjusted(icon.right() + 6 - r.left(), 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      failed ? opt.text + QStringLiteral(" (failed)") : opt.text);
    painter->restore();
}

QSize EffectRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the width comes from the base class. The height is fixed, and with uniform item sizes
    // one row's size stands for all rows.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

EffectListView::EffectListView(QWidget* parent)
    : QListView(parent)
    , m_delegate(new EffectRowDelegate(this))
{
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

int EffectListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void EffectListView::SelectRow(int row)
{
    if (!selectionModel())
        return;
    // An index out of range clears the selection instead of selecting anything.
    if (row < 0 || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void EffectListView::ShowProgress(int row, int current, int total)
{
    if (total <= 0)
        return;
    // Example: current 3 of total 8 gives 3 / 8 * 24 = 9 pixels.
    const int width = int(double(current) / double(total) * 24.0);
    // A new row resets the width, so a new step's bar starts from nothing.
    if (row != m_delegate->BarRow) {
        m_delegate->BarRow = row;
        m_delegate->BarWidth = 0;
    }
    // A width no longer than the one shown is ignored, so the bar only grows and repeated reports
    // cause no repaint.
    if (width <= m_delegate->BarWidth)
        return;
    m_delegate->BarWidth = width;
    if (model())
        update(model()->index(row, 0));
}

void EffectListView::ClearProgress()
{
    const int row = m_delegate->BarRow;
    m_delegate->BarRow = -1;
    m_delegate->BarWidth = 0;
    // The old bar row is repainted only while it is still in range, since it may have been removed
    // meanwhile.
    if (model() && row >= 0 && row < model()->rowCount())
        update(model()->index(row, 0));
}

int EffectListView::DropTarget(int from, const QPoint& pos) const
{
    const int n = model() ? model()->rowCount() : 0;
    const QModelIndex at = indexAt(pos);
    // The gap the row is dropped into: before the row under the pointer, or
    // after it in its lower half; below the last row, the end.
    int gap = n;
    if (at.isValid()) {
        const QRect r = visualRect(at);
        gap = pos.y() < r.center().y() ? at.row() : at.row() + 1;
    }
    // Example with 4 rows: row 1 dropped on the lower half of row 2 gives gap 3, which is past
    // from, so the result is 2. A drop on the upper half of row 0 gives 0.
    return gap > from ? gap - 1 : gap;
}

QByteArray EffectListView::SourceTag() const
{
    // The process and the list: another list, in this program or in another
    // copy of it, has another tag.
    return QByteArray::number(qint64(::getpid())) + ':'
        + QByteArray::number(quintptr(this), 16) + ':';
}

QMimeData* EffectListView::RowMimeData(int row) const
{
    auto* mime = new QMimeData;
    // The payload is the tag followed by the row in decimal.
    mime->setData(QString::fromLatin1(kRowFormat), SourceTag() + QByteArray::number(row));
    return mime;
}

int EffectListView::RowFromMime(const QMimeData* mime) const
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kRowFormat)))
        return -1;
    const QByteArray data = mime->data(QString::fromLatin1(kRowFormat));
    const QByteArray tag = SourceTag();
    // A row of another list means nothing here: its index counts rows of
    // another chain.
    if (!data.startsWith(tag))
        return -1;
    bool ok = false;
    // What follows the tag must read as a whole integer that is not negative; anything else gives
    // -1.
    const int row = data.mid(tag.size()).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

void EffectListView::startDrag(Qt::DropActions)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // DragRow goes out before the drag starts, and exec does not return until the drag has ended.
    Q_EMIT DragRow(row);
    auto* drag = new QDrag(this);
    drag->setMimeData(RowMimeData(row));
    const QRect r = visualRect(model()->index(row, 0));
    drag->setPixmap(viewport()->grab(r));
    // The hot spot keeps the grabbed row picture under the pointer at the place where it was
    // grabbed.
    drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - r.topLeft());
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// Only a row of this very list is taken; the view draws the drop indicator.
void EffectListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (RowFromMime(event->mimeData()) < 0 || !isEnabled()) {
        event->ignore();
        return;
    }
    // The base class is called so the view tracks its drop indicator. The action is then forced to
    // Move and the event accepted, whatever the base class decided.
    QListView::dragEnterEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void EffectListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (RowFromMime(event->mimeData()) < 0 || !isEnabled()) {
        event->ignore();
        return;
    }
    QListView::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void EffectListView::dropEvent(QDropEvent* event)
{
    const int from = RowFromMime(event->mimeData());
    auto* chain = qobject_cast<EffectChain*>(model());
    // The row index from the payload is checked against the current row count before Move uses it.
    if (from < 0 || !chain || from >= chain->ListCount() || !isEnabled()) {
        event->ignore();
        return;
    }
    const int to = DropTarget(from, event->position().toPoint());
    // The list has done the moving itself, so the drag reports no action
    // that its source would repeat.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The base dropEvent is not called, so the view's drag state is ended here and the viewport
    // repainted to clear the indicator.
    setState(NoState);
    viewport()->update();
    Q_EMIT DragReorderRows(to);
    // A drop on the row's own place moves nothing, though DragReorderRows has already gone out.
    if (to != from) {
        chain->Move(from, to);
        SelectRow(to);
    }
}

void EffectListView::mousePressEvent(QMouseEvent* event)
{
    const bool contextual = event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier));
    if (!contextual) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    // A contextual click on empty space does nothing, and it is not passed on, so the selection
    // stays as it was.
    if (!at.isValid())
        return;
    SelectRow(at.row());
    Q_EMIT ContextClick(at.row(), event->globalPosition().toPoint());
}

void EffectListView::keyPressEvent(QKeyEvent* event)
{
    // Backspace and Delete never reach the base class; only DeleteKey is emitted.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        Q_EMIT DeleteKey();
        return;
    }
    QListView::keyPressEvent(event);
}
