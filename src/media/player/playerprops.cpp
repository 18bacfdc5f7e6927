/*
 * Builds the label and value rows that describe a media file: name, type and duration first, then
 * ID3 tag fields for audio when a tag is found, or pixel size for video, then size and dates. Each
 * row list is Head, a middle part, then Tail.
 */
#include "media/player/playerprops.h"

#include "media/player/playerrules.h"
#include "media/player/timetexts.h"
#include "tags/id3tagger.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace PlayerProps {

namespace {

QString DateText(const QDateTime& t)
{
    const QLocale locale = QLocale::system();
    return locale.toString(t.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(t.time(), QLocale::ShortFormat);
}

// The decimal text of v cut after `decimals` places, never rounded.
QString Cut(double v, int decimals)
{
    // Fifteen significant digits keep the fraction whole so the cut below only drops places. For
    // example, 1999999 bytes give 1.999999 and then "1.99", not "2.00".
    const QString s = QString::number(v, 'g', 15);
    const int point = s.indexOf(QLatin1Char('.'));
    if (point < 0)
        return s;
    // With no decimals the point goes too: 999.999 becomes "999".
    return decimals == 0 ? s.left(point) : s.left(point + 1 + decimals);
}

QList<Row> Head(const QFileInfo& info, const QString& type, double duration)
{
    return {{QStringLiteral("File Name: "), info.fileName()},
            {QStringLiteral("Type: "), type},
            {QStringLiteral("Duration: "), TimeTexts::CountUp(duration)}};
}

QList<Row> Tail(const QFileInfo& info)
{
    return {{QStringLiteral("Size: "), SizeText(info.size())},
            {QStringLiteral("Created: "), DateText(info.birthTime().isValid() ? info.birthTime()
                                                                               : info.metadataChangeTime())},
            {QStringLiteral("Modified: "), DateText(info.lastModified())}};
}

} // namespace

QString SizeText(qint64 bytes)
{
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    // Units are decimal steps of 1000. For example, 999999 bytes show as "999 KB".
    if (bytes < 1000000)
        return Cut(bytes / 1000.0, 0) + QStringLiteral(" KB");
    return Cut(bytes / 1000000.0, 2) + QStringLiteral(" MB");
}

QList<Row> AudioRows(const QString& file, const QString& label, double duration)
{
    const QFileInfo info(file);
    QList<Row> rows = Head(info, PlayerRules::TypeText(label, false), duration);
    const ID3Tagger tag(file);
    // Tag rows are added only when the tagger reports a nonzero version; otherwise the list goes
    // straight on to Tail.
    if (tag.version != 0) {
        rows += {{QStringLiteral("Title: "), tag.GetTitle()},
                 {QStringLiteral("Artist: "), tag.GetArtist()},
                 {QStringLiteral("Album: "), tag.GetAlbum()},
                 {QStringLiteral("Genre: "), tag.GetGenre()},
                 {QStringLiteral("Info: "), tag.GetDescription()}};
    }
    return rows + Tail(info);
}

QList<Row> VideoRows(const QString& file, const QString& label, double duration, QSize base)
{
    const QFileInfo info(file);
    QList<Row> rows = Head(info, PlayerRules::TypeText(label, true), duration);
    // Pixels come from `base`, not from the file, so the caller supplies the video's size.
    rows.append({QStringLiteral("Pixels: "),
                 QString::number(base.width()) + QStringLiteral(" x ") + QString::number(base.height())});
    return rows + Tail(info);
}

} // namespace PlayerProps
