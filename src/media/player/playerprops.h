#pragma once
// The file-properties rows of a loaded audio or video file: name, type,
// duration, the tag rows (audio with an ID3 tag) or the picture size (video),
// size and dates, in the list's label and value forms.
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

namespace PlayerProps {

using Row = QPair<QString, QString>;

// `duration` in seconds (0 for a file that did not open); `base` the video's
// natural size (0 by 0 when it did not open).
QList<Row> AudioRows(const QString& file, const QString& label, double duration);
QList<Row> VideoRows(const QString& file, const QString& label, double duration, QSize base);

// "Size: " value: bytes, decimal KB cut to whole, decimal MB cut to two places.
QString SizeText(qint64 bytes);

} // namespace PlayerProps
