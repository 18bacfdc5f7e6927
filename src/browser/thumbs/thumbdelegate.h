#pragma once
// Paints the cells of a thumbnail list: the alternating tint, the list's own
// selection looks, the name with its grey format label, and the picture
// centred in its square cell, scaled for the current thumbnail size.
#include <QStyledItemDelegate>

class ThumbDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The colours of a row: background, name and label.
    struct Look {
        QColor background, name, label;
    };
    static Look LookFor(int row, bool selected, bool activeAndEnabled);

private:
    static void PaintText(QPainter* p, const QRect& cell, const QModelIndex& index, const Look& look);
    static void PaintPicture(QPainter* p, const QRect& cell, const QModelIndex& index);
};
