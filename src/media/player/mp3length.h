#pragma once
// The length of an MP3 file estimated from the mean bit rate of its first
// frames and the size of its audio (the file less its ID3 tags). Right after
// the first frame the parser's own answer is a rough guess, so the hand-made MP3
// pipeline takes this one unless the file has a length header.
#include <QByteArray>
#include <QString>

namespace Mp3Length {

// Seconds; 0 when no MPEG audio frame header is found near the start, or
// when the first frame carries a length header that the parser reads exactly.
double Estimate(const QString& path);
// The same from the file's head (at least the ID3v2 tag and one frame
// header), its total size and whether it ends in an ID3v1 trailer.
double Estimate(const QByteArray& head, qint64 fileSize, bool v1Trailer);

} // namespace Mp3Length
