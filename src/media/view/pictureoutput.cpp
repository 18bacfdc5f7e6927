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
    p.scale(dotsPerPoint, device.logicalDpiY() / 72.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(QPoint(0, 0), size), picture);
    return p.end();
}

QStringList ExportFilters()
{
    QStringList filters{QStringLiteral("PNG (*.png)")};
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

QByteArray ExportFormat(const QString& path, const QString& filter)
{
    const qsizetype star = filter.indexOf(QLatin1String("(*."));
    if (star >= 0)
        return filter.mid(star + 3).chopped(1).toLatin1();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        return suffix.toLatin1();
    return "png";
}

bool ExportPicture(const QImage& picture, const QString& path, const QByteArray& format)
{
    if (picture.isNull() || path.isEmpty())
        return false;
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
