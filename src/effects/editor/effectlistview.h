#pragma once
// The list of used effects in the image effects window: one row per step of
// the chain, drawn with the effect's icon and name. Rows are reordered by
// dragging within the list (never out of it); a right click or Control-click
// on a row selects it and asks for the row's menu; the Delete keys ask for
// the selected row's removal. The window carries all of it out.
//
// While a step renders, the bar of its progress is drawn across the bottom of
// that row's icon, on that row only.
#include <QListView>

#include "effects/editor/effectchain.h"
#include <QStyledItemDelegate>

class EffectRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row that shows a bar, and its width in pixels (0 to 24); -1: none.
    int BarRow = -1;
    int BarWidth = 0;
    // The row whose step could not be rendered: drawn as failed; -1: none.
    int FailedRow = -1;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class EffectListView : public QListView {
    Q_OBJECT
public:
    static constexpr const char* kRowFormat = EffectChain::kRowFormat;

    explicit EffectListView(QWidget* parent = nullptr);

    EffectRowDelegate* RowDelegate() const { return m_delegate; }
    // -1 when no row is selected.
    int SelectedRow() const;
    void SelectRow(int row);
    // The progress of a step's render: width = current / total * 24 pixels,
    // kept at its longest for the row; a total of 0 draws nothing.
    void ShowProgress(int row, int current, int total);
    void ClearProgress();

    // The index where a row dropped at `pos` (viewport coordinates) ends up,
    // counted in the list after the row `from` left its place.
    int DropTarget(int from, const QPoint& pos) const;

    // What a drag of the row carries: the row, tagged with this list. A drop
    // is taken only when it carries this list's tag (-1 otherwise).
    QMimeData* RowMimeData(int row) const;
    int RowFromMime(const QMimeData* mime) const;

Q_SIGNALS:
    void DragRow(int row);
    // The dragged row is about to move to newPosition; the list moves it
    // itself right after.
    void DragReorderRows(int newPosition);
    void ContextClick(int row, const QPoint& globalPos);
    void DeleteKey();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QByteArray SourceTag() const;

    EffectRowDelegate* m_delegate;
};
