/*
 * Maps tone levels to equaliser decibels and spectrum magnitudes to 0..255 level bytes. It also
 * gathers fine bands into eight octave levels and turns those into bar rectangles; Render draws
 * what Bars gives.
 */
#include "media/player/levelbands.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace LevelBands {

double GainDb(int level)
{
    // 128 gives 6 dB, and 300 is clamped to 256, giving 12 dB.
    return std::clamp(level, -256, 256) * 12.0 / 256.0;
}

int LevelByte(double db)
{
    // -60 dB gives 0, 0 dB gives 255, and -30 dB gives 127.5, rounded to 128.
    return std::clamp(qRound((db + 60.0) * 255.0 / 60.0), 0, 255);
}

QByteArray Octaves(const QVector<float>& magnitudes)
{
    const int n = int(magnitudes.size());
    QByteArray levels(8, '\0');
    int from = 0;
    for (int band = 0; band < 8; ++band) {
        // Octave edges: n/128, n/64, ... n/2, n; the lowest takes the rest.
        const int to = band == 7 ? n : std::max(from, n >> (7 - band));
        float loudest = -1000.0f;
        for (int i = from; i < to; ++i)
            loudest = std::max(loudest, magnitudes[i]);
        levels[band] = char(from < to ? LevelByte(loudest) : 0);
        from = to;
    }
    return levels;
}

QList<QRect> Bars(const QByteArray& levels, QSize size)
{
    QList<QRect> bars;
    // A width of 100 gives 12-pixel slots with 9-pixel bars and 3-pixel gaps. Slots of 3 pixels or
    // less draw no bars.
    const int barWidth = int(size.width() / 8.0);
    for (int i = 0; i < 8; ++i) {
        const int level = i < levels.size() ? quint8(levels[i]) : 0;
        const int height = int(level * size.height() / 256.0);
        if (height > 0 && barWidth > 3)
            bars.append(QRect(i * barWidth, size.height() - height, barWidth - 3, height));
    }
    return bars;
}

QImage Render(const QByteArray& levels, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Background);
    QPainter p(&picture);
    for (const QRect& bar : Bars(levels, size))
        p.fillRect(bar, Bar);
    return picture;
}

} // namespace LevelBands
