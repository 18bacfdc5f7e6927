/*
 * Sends a picture to a printed page or a picture file. Printing scales the painter from device
 * dots to points, so the point-sized rectangle from ViewLayout lands as laid out. Exporting chains
 * three steps: ExportFilters feeds the save dialog, ExportTargetFor turns its name and filter into
 * a path and format, and ExportPicture writes them.
 */
#include "media/view/pictureoutput.h"

#include "media/view/viewlayout.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>

namespace PictureOutput {

bool PrintPicture(const QImage& picture, QPagedPaintDevice& device)
{
    if (picture.isNull())
        return false;
    const QRectF printable = device.pageLayout().paintRect(QPageLayout::Point);
    const QSize size = ViewLayout::PrintSize(picture.size(), printable.size());
    if (size.isEmpty())
        return false;
    QPainter p;
    if (!p.begin(&device))
        return false;
    // The painter's origin is the printable area's corner; work in points.
    const double dotsPerPoint = device.logicalDpiX() / 72.0;
    // Each axis uses its own resolution: at 300 dpi one point is 300 / 72, about 4.17 dots.
    p.scale(dotsPerPoint, device.logicalDpiY() / 72.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(QPoint(0, 0), size), picture);
    return p.end();
}

QStringList ExportFilters()
{
    QStringList filters{QStringLiteral("PNG (*.png)")};
    // The list is built from what Qt can write now, so it follows the image plugins that are
    // loaded.
    for (const QByteArray& f : QImageWriter::supportedImageFormats()) {
        const QString name = QString::fromLatin1(f).toLower();
        if (name == QLatin1String("png"))
            continue;
        // One entry per format: jpeg and jpg, tif and tiff are one each.
        if (name == QLatin1String("jpg") || name == QLatin1String("tif"))
            continue;
        filters.append(QStringLiteral("%1 (*.%2)").arg(name.toUpper(), name));
    }
    return filters;
}

QString FilterSuffix(const QString& filter)
{
    const qsizetype star = filter.indexOf(QLatin1String("(*."));
    const qsizetype close = filter.indexOf(QLatin1Char(')'), star);
    if (star < 0 || close < 0)
        return {};
    // For "PNG (*.png)", star is 4 and close is 10, so seven characters in, three are taken:
    // "png".
    return filter.mid(star + 3, close - star - 3).trimmed().toLower();
}

ExportTarget ExportTargetFor(const QString& path, const QString& filter)
{
    const QByteArray typed = QFileInfo(path).suffix().toLower().toLatin1();
    // The name keeps its own suffix unchanged.
    if (!typed.isEmpty() && QImageWriter::supportedImageFormats().contains(typed))
        return {path, typed};
    QString suffix = FilterSuffix(filter);
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        suffix = QStringLiteral("png");
    // An unknown typed suffix stays and the format's is added: "a.xyz" with PNG gives "a.xyz.png".
    return {path + QLatin1Char('.') + suffix, suffix.toLatin1()};
}

bool ExportPicture(const QImage& picture, const QString& path, const QByteArray& format)
{
    if (picture.isNull() || path.isEmpty())
        return false;
    // Writes go to a temporary file until commit replaces the target, so cancelWriting leaves the
    // old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace PictureOutput
