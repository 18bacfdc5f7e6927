#pragma once
// The rows of the file-properties list: labels, their order for each kind of
// item, and the text form of every value. The picture view, the player and the
// page change of the right pane ask here for their rows and write them into
// the list as they come; nothing here needs a window.
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

struct PropRow {
    QString label;
    QString value;
    bool operator==(const PropRow&) const = default;
};
using PropRows = QList<PropRow>;

namespace FileProps {

// The decimal text of `value` cut (never rounded) after `decimals` decimals;
// a whole value has no point: Trunc(2.0, 2) is "2", Trunc(1.234567, 2) "1.23".
QString Trunc(double value, int decimals);
// "999 Bytes", "1 KB", "1.23 MB": decimal units, cut.
QString SizeText(qint64 bytes);
// The short date, ", ", the short time, as the user's locale writes them.
QString DateText(const QDateTime& when);
// "640 x 480".
QString PixelText(QSize size);

// "Type: " values of the opening writers.
QString PictureTypeText(const QString& label);
QString AudioTypeText(const QString& label);
QString VideoTypeText(const QString& label);

// "Title: " to "Info: " from the file's ID3 tag; none when it has no tag.
PropRows TagRows(const QString& path);

// A picture opened in the picture view: its pixel size, horizontal
// resolution (dots per inch) and depth (bits per pixel).
PropRows PictureRows(const QString& path, const QString& label, QSize pixels, int resolution,
                     int depth);
// An audio file loaded into the player, with its length in seconds.
PropRows AudioRows(const QString& path, const QString& label, double durationSeconds);
// An audio or video file while the player opens it: name, `type` (the
// "Type: " value), size and dates, which need no reading of the file.
PropRows OpeningRows(const QString& path, const QString& type);
// A video file loaded into the player, with its length and natural size.
PropRows VideoRows(const QString& path, const QString& label, double durationSeconds,
                   QSize baseSize);
// The rows for a shown item that is not opened (a page change of the right
// pane), by kind: "image", "audio", "video" (compared ignoring case) or
// "folder"; any other kind gives no rows. Nothing (nullopt) for an empty
// path or a missing file: the list then keeps what it shows. A file that
// cannot be read while its values are gathered gives no rows.
std::optional<PropRows> ShownItemRows(const QString& path, const QString& kind,
                                      const QString& label);

} // namespace FileProps
