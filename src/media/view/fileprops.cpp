/*
 * Builds the labelled rows of the file-properties list from QFileInfo, the ID3 tag reader and the
 * values the callers pass in, and writes sizes, dates and pixel sizes as text. Every row builder
 * starts with Head's name and type rows, and most end with the size and the two dates. Only
 * ShownItemRows checks that the file exists, both before and after reading.
 */
#include "media/view/fileprops.h"

#include "media/view/timetexts.h"
#include "tags/id3tagger.h"

#include <QFileInfo>
#include <QLocale>

namespace FileProps {
namespace {

PropRows Head(const QFileInfo& info, const QString& type)
{
    return {{QStringLiteral("File Name: "), info.fileName()}, {QStringLiteral("Type: "), type}};
}

QDateTime Created(const QFileInfo& info)
{
    // Not every file system keeps a birth time; the change time stands in.
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

PropRows Dates(const QFileInfo& info)
{
    return {{QStringLiteral("Created: "), DateText(Created(info))},
            {QStringLiteral("Modified: "), DateText(info.lastModified())}};
}

PropRows SizeAndDates(const QFileInfo& info)
{
    return PropRows{{QStringLiteral("Size: "), SizeText(info.size())}} + Dates(info);
}

} // namespace

QString Trunc(double value, int decimals)
{
    // Up to 15 significant digits, then the text is cut. For 1.234567 the point is at 1, so p is
    // 2, and left(2 + 2) gives "1.23". With no point p is 0 and the text is kept whole; with 0
    // decimals the point itself is dropped.
    const QString s = QString::number(value, 'g', 15);
    const qsizetype p = s.indexOf(QLatin1Char('.')) + 1;
    if (p == 0)
        return s;
    if (decimals == 0)
        return s.left(p - 1);
    return s.left(p + decimals);
}

QString SizeText(qint64 bytes)
{
    // 999 gives "999 Bytes". 1500 gives 1.5 cut to "1 KB", and 999999 gives "999 KB". 1234567
    // gives "1.23 MB".
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    if (bytes < 1000000)
        return Trunc(double(bytes) / 1000.0, 0) + QStringLiteral(" KB");
    return Trunc(double(bytes) / 1000000.0, 2) + QStringLiteral(" MB");
}

QString DateText(const QDateTime& when)
{
    // Converted to local time before the locale writes it.
    const QDateTime local = when.toLocalTime();
    const QLocale locale = QLocale::system();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString PixelText(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QString PictureTypeText(const QString& label)
{
    return label + QStringLiteral(" image");
}

QString AudioTypeText(const QString& label)
{
    // These labels already name their kind, so no word is added.
    if (label == QLatin1String("CD Audio") || label == QLatin1String("Windows Media"))
        return label;
    return label + QStringLiteral(" audio");
}

QString VideoTypeText(const QString& label)
{
    if (label == QLatin1String("Windows Media"))
        return label;
    return label + QStringLiteral(" video");
}

PropRows TagRows(const QString& path)
{
    const ID3Tagger tag(path);
    if (tag.version == 0)
        return {};
    return {{QStringLiteral("Title: "), tag.GetTitle()},
            {QStringLiteral("Artist: "), tag.GetArtist()},
            {QStringLiteral("Album: "), tag.GetAlbum()},
            {QStringLiteral("Genre: "), tag.GetGenre()},
            {QStringLiteral("Info: "), tag.GetDescription()}};
}

PropRows PictureRows(const QString& path, const QString& label, QSize pixels, int resolution,
                     int depth)
{
    const QFileInfo info(path);
    return Head(info, PictureTypeText(label))
        + PropRows{{QStringLiteral("Pixels: "), PixelText(pixels)},
                   {QStringLiteral("Resolution:"), QString::number(resolution)},
                   {QStringLiteral("Color Depth:"), QString::number(depth)}}
        + SizeAndDates(info);
}

PropRows AudioRows(const QString& path, const QString& label, double durationSeconds)
{
    const QFileInfo info(path);
    return Head(info, AudioTypeText(label))
        + PropRows{{QStringLiteral("Duration: "), TimeTexts::TrkCountUp(durationSeconds)}}
        + TagRows(path) + SizeAndDates(info);
}

PropRows OpeningRows(const QString& path, const QString& type)
{
    const QFileInfo info(path);
    return Head(info, type) + SizeAndDates(info);
}

PropRows VideoRows(const QString& path, const QString& label, double durationSeconds,
                   QSize baseSize)
{
    const QFileInfo info(path);
    return Head(info, VideoTypeText(label))
        + PropRows{{QStringLiteral("Duration: "), TimeTexts::TrkCountUp(durationSeconds)},
                   {QStringLiteral("Pixels: "), PixelText(baseSize)}}
        + SizeAndDates(info);
}

std::optional<PropRows> ShownItemRows(const QString& path, const QString& kind,
                                      const QString& label)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    // The kind is lowercased, so "Image" matches too, and the type row reads in lower case: label
    // "JPEG" gives "JPEG image".
    const QString k = kind.toLower();
    const QFileInfo info(path);
    PropRows rows;
    if (k == QLatin1String("image") || k == QLatin1String("audio") || k == QLatin1String("video")) {
        rows = Head(info, label + QLatin1Char(' ') + k);
        if (k == QLatin1String("audio"))
            rows += TagRows(path);
        rows += SizeAndDates(info);
    } else if (k == QLatin1String("folder")) {
        rows = PropRows{{QStringLiteral("Directory: "), info.fileName()}} + Dates(info);
    }
    // The file went away while its values were read: no half-filled list.
    if (!QFileInfo::exists(path))
        return PropRows{};
    return rows;
}

} // namespace FileProps
