/*
 * Paints each cell of a thumbnail list: paint takes a colour set from LookFor by row parity and
 * selection state, fills and clips the cell, then sends name cells to PaintText and picture cells
 * to PaintPicture, while every other column gets only the background. The painter is saved and
 * restored around this, so the font and pen set for one cell do not carry over to the next.
 */
#include "browser/thumbs/thumbdelegate.h"

#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbmodel.h"

#include <QPainter>

ThumbDelegate::Look ThumbDelegate::LookFor(int row, bool selected, bool activeAndEnabled)
{
    const QColor grey(136, 136, 136);
    // A selection in an active, enabled view is blue with a white name and a pale blue label; a
    // selection anywhere else is grey.
    if (selected && activeAndEnabled)
        return {QColor(34, 119, 204), Qt::white, QColor(187, 221, 255)};
    if (selected)
        return {QColor(204, 204, 204), Qt::black, grey};
    // Even rows are tinted: rows 0 and 2 are pale blue, row 1 is white.
    return {row % 2 == 0 ? QColor(237, 243, 255) : QColor(Qt::white), Qt::black, grey};
}

void ThumbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool active = (option.state & QStyle::State_Active) && (option.state & QStyle::State_Enabled);
    const Look look = LookFor(index.row(), selected, active);
    painter->save();
    painter->fillRect(option.rect, look.background);
    // The text is neither wrapped nor shortened, so the clip stops a long name from spilling into
    // the next cell.
    painter->setClipRect(option.rect);
    if (index.column() == ThumbModel::NameCol)
        PaintText(painter, option.rect, index, look);
    else if (index.column() == ThumbModel::PictureCol)
        PaintPicture(painter, option.rect, index);
    painter->restore();
}

// Name at 12 and label at 11 pixels (the original's points), one line each,
// neither wrapped nor shortened: baselines at mid - 2 and mid + h - 2.
void ThumbDelegate::PaintText(QPainter* p, const QRect& cell, const QModelIndex& index, const Look& look)
{
    const int mid = cell.height() / 2;
    QFont font = p->font();
    font.setPixelSize(12);
    p->setFont(font);
    p->setPen(look.name);
    p->drawText(QPoint(cell.x() + 2, cell.y() + mid - 2), index.data(Qt::DisplayRole).toString());
    font.setPixelSize(11);
    p->setFont(font);
    // The 11-pixel font's line height puts the label's baseline one line below the name's.
    const int h = QFontMetrics(font).height();
    p->setPen(look.label);
    p->drawText(QPoint(cell.x() + 2, cell.y() + mid + h - 2), index.data(ThumbModel::LabelRole).toString());
}

void ThumbDelegate::PaintPicture(QPainter* p, const QRect& cell, const QModelIndex& index)
{
    const QImage pic = index.data(ThumbModel::PictureRole).value<QImage>();
    if (pic.isNull())
        return;
    const QImage q = ThumbBrowser::ResizeThumbPic(pic);
    const int side = cell.height();
    // The picture is centred in a square whose side is the cell's height. For a 64-pixel-high cell
    // and a 48x32 picture, it is drawn at offset (8, 16).
    p->drawImage(QPoint(cell.x() + (side - q.width()) / 2, cell.y() + (side - q.height()) / 2), q);
}
