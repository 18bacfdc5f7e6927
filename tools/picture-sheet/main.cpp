// picture-sheet: renders every named interface picture and every drawn control
// in each of its looks onto one PNG, so the whole set can be looked at at once.
//     picture-sheet sheet.png
#include <QApplication>
#include <QPainter>
#include <QTextStream>

#include "sheetcontrols.h"
#include "ui/pictures/pictures.h"

namespace {

// The picture section and the control section both use this width, so they stack into one sheet
// without cropping.
constexpr int kSheetWidth = 1280;
constexpr int kMargin = 16;

QBrush Checker()
{
    // An 8 by 8 white tile with grey 4 by 4 squares at two opposite corners. Used as a brush, it
    // repeats as a checkerboard.
    QPixmap tile(8, 8);
    tile.fill(QColor(0xFF, 0xFF, 0xFF));
    QPainter p(&tile);
    p.fillRect(0, 0, 4, 4, QColor(0xE3, 0xE3, 0xE3));
    p.fillRect(4, 4, 4, 4, QColor(0xE3, 0xE3, 0xE3));
    return QBrush(tile);
}

// One cell: the picture at its own size on the window grey, a 3x enlargement
// (pixels kept sharp) on a checkerboard that shows transparency, and the name.
QSize CellSize(const QPixmap& pic)
{
    // For a 32 by 32 picture, zoom is 3 and w = max(150, 32*4 + 24) = 152. The 4 is the original
    // plus the 3x copy, and h = 96 + 40 = 136. For a 100 by 50 picture, w = 150 and h = 50*2 + 6 +
    // 40 = 146, making room for a second copy underneath.
    const int zoom = pic.width() <= 40 ? 3 : 1;
    const int w = qMax(150, pic.width() * (zoom == 3 ? 4 : 1) + 24);
    const int h = (zoom == 3 ? qMax(pic.height() * 3, pic.height()) : pic.height() * 2 + 6) + 40;
    return {w, h};
}

void DrawCell(QPainter& p, const QRect& cell, const QString& name, const QPixmap& pic)
{
    p.fillRect(cell, QColor(0xEC, 0xEC, 0xEC));
    // This 40-pixel test has to match the one in CellSize, or the drawing would not fit the cell
    // measured for it.
    const bool small = pic.width() <= 40;
    const QPoint origin = cell.topLeft() + QPoint(8, 8);
    p.drawPixmap(origin, pic);
    // A small picture's 3x copy sits 8 pixels to the right of it. A larger one gets a same-size
    // copy 6 pixels below.
    const QRect big = small ? QRect(origin + QPoint(pic.width() + 8, 0), pic.size() * 3)
                            : QRect(origin + QPoint(0, pic.height() + 6), pic.size());
    p.fillRect(big, Checker());
    p.drawPixmap(big, pic);
    p.setPen(QColor(0x33, 0x33, 0x33));
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    // The caption takes the bottom 20 pixels of the cell, inside the 40 pixels CellSize adds to
    // the height.
    p.drawText(QRect(cell.left() + 6, cell.bottom() - 20, cell.width() - 12, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1  %2x%3").arg(name).arg(pic.width()).arg(pic.height()));
}

// The first pass only lays out cells, because the image height is known only after the last row.
// Pictures that load as null are listed in missing and get no cell. The second pass loads each
// picture again to draw it.
QImage PictureSection(QStringList* missing)
{
    QList<QPair<QRect, QString>> cells;
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (const QString& name : Pictures::Names()) {
        const QPixmap pic = Pictures::Named(name);
        if (pic.isNull()) {
            *missing << name;
            continue;
        }
        const QSize size = CellSize(pic);
        // A cell that would cross the right margin starts a new row, 8 pixels below the tallest
        // cell of the row before. A cell wider than the sheet is still placed, at the row's start.
        if (x + size.width() > kSheetWidth - kMargin) {
            x = kMargin;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        cells.append({QRect(QPoint(x, y), size), name});
        x += size.width() + 8;
        rowHeight = qMax(rowHeight, size.height());
    }
    QImage image(kSheetWidth, y + rowHeight + kMargin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    for (const auto& [rect, name] : cells)
        DrawCell(p, rect, name, Pictures::Named(name));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: picture-sheet OUTPUT.png\n";
        return 2;
    }
    QStringList missing;
    const QImage pictures = PictureSection(&missing);
    const QImage controls = RenderControlSheet(kSheetWidth);

    // RGB32 has no alpha, so filling with white first gives any uncovered area a white background.
    QImage sheet(kSheetWidth, pictures.height() + controls.height(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.drawImage(0, 0, pictures);
    p.drawImage(0, pictures.height(), controls);
    p.end();

    for (const QString& name : missing)
        err << "missing picture: " << name << "\n";
    if (!sheet.save(app.arguments().at(1))) {
        err << "cannot write " << app.arguments().at(1) << "\n";
        return 1;
    }
    // Missing pictures make the exit status 1 even when the sheet was saved; a wrong argument
    // count gives 2.
    return missing.isEmpty() ? 0 : 1;
}
