/*
 * Converts a picture to another format in bands of rows small enough that QImage::convertToFormat
 * keeps each one on its own thread. Each band is written into memory from ReleasedPicture, which
 * takes the source's colour space and resolution. The bands run through the caller's RowRunner, or
 * in order on this thread when there is none. A picture already in the format is copied row by
 * row.
 */
#include "media/decode/pictureconversion.h"

#include "media/decode/releasedpicture.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>

namespace PictureConversion {

QImage Converted(const QImage& picture, QImage::Format format, const RowRunner& runner)
{
    if (picture.isNull())
        return {};
    QImage out = ReleasedPicture::Make(picture.size(), format);
    if (out.isNull())
        return {};
    out.setColorSpace(picture.colorSpace());
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    // Qt hands a conversion to its pool from 2 x 65,536 pixels on; a piece
    // stays below that whatever the depth (a 1-bit row is many pixels in few
    // bytes).
    constexpr qint64 kPiecePixels = (qint64(2) << 16) - 1;
    // Rows a piece, from 1 up to the height: a picture 4,000 pixels wide is taken 131,071 / 4,000
    // = 32 rows at a time.
    const int piece = int(std::clamp<qint64>(kPiecePixels / picture.width(), 1, picture.height()));
    const uchar* from = picture.constBits();
    const qsizetype fromLine = picture.bytesPerLine();
    uchar* to = out.bits();
    const qsizetype toLine = out.bytesPerLine();
    const QList<QRgb> colours = picture.colorTable();
    const bool same = picture.format() == format;
    const auto work = [&](int first, int end) {
        for (int y = first; y < end; y += piece) {
            const int rows = std::min(piece, end - y);
            if (same) {
                for (int r = y; r < y + rows; ++r)
                    std::memcpy(to + r * toLine, from + r * fromLine, size_t(toLine));
                continue;
            }
            // A read-only view of the source rows, made without a copy. An indexed picture needs
            // its colour table set again, or its indices would have no colours.
            QImage band(from + y * fromLine, picture.width(), rows, fromLine, picture.format());
            if (!colours.isEmpty())
                band.setColorTable(colours);
            const QImage converted = band.convertToFormat(format);
            for (int r = 0; r < rows; ++r)
                std::memcpy(to + (y + r) * toLine, converted.constScanLine(r), size_t(toLine));
        }
    };
    if (runner)
        runner(picture.height(), work);
    else
        work(0, picture.height());
    return out;
}

} // namespace PictureConversion
