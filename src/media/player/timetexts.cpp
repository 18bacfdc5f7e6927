/*
 * Formats whole seconds as zero-padded HH:MM:SS. The count-up and count-down texts round position
 * and length separately before formatting.
 */
#include "media/player/timetexts.h"

#include <QtMath>

namespace TimeTexts {

namespace {
QString Two(qint64 n)
{
    return n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}
} // namespace

QString OfSeconds(qint64 seconds)
{
    qint64 s = qMax<qint64>(0, seconds), m = 0, h = 0;
    if (s >= 60) {
        m = s / 60;
        s -= 60 * m;
    }
    if (m >= 60) {
        h = m / 60;
        m -= 60 * h;
    }
    return Two(h) + QLatin1Char(':') + Two(m) + QLatin1Char(':') + Two(s);
}

QString CountUp(double position)
{
    return OfSeconds(qRound64(position));
}

QString CountDown(double position, double length)
{
    // Example: position 3.6 and length 10.4 round to 4 and 10, giving 00:00:06. A position past
    // the length yields a negative number, which OfSeconds shows as 00:00:00.
    return OfSeconds(qRound64(length) - qRound64(position));
}

} // namespace TimeTexts
