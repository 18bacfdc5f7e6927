#pragma once
// The sound's numbers and the level display's drawing: bass and treble as
// equaliser gains, spectrum readings as level bytes, and the eight bars.
// Pure functions; the player and the Equalizer display use them.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QVector>

namespace LevelBands {

// A bass or treble level (-256 .. 256) as an equaliser gain, -12 .. +12 dB.
double GainDb(int level);
// A spectrum magnitude (dB, floor -60) as a level byte 0 .. 255.
int LevelByte(double db);
// A reading of finely spaced bands (lowest first) gathered into eight
// octaves, the loudest band of each octave deciding its level.
QByteArray Octaves(const QVector<float>& magnitudes);

inline const QColor Background{136, 136, 136};
inline const QColor Bar{255, 255, 255};

// The bars for up to eight level bytes on a display of `size`; a band the
// reading lacks counts as 0; bars of height 0 are left out.
QList<QRect> Bars(const QByteArray& levels, QSize size);
// The display's picture: the background with the bars on it. Null levels
// give the background alone (the cleared display).
QImage Render(const QByteArray& levels, QSize size);

} // namespace LevelBands
