/*
 * Formats whole seconds as hours:minutes:seconds, each part at least two digits; both public
 * functions round their doubles first.
 */
#include "media/view/timetexts.h"

#include <QtGlobal>

namespace TimeTexts {
namespace {

QString TwoDigits(qint64 n)
{
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString Text(qint64 s)
{
    qint64 m = 0;
    qint64 h = 0;
    if (s >= 60) {
        m = s / 60;
        s -= 60 * m;
    }
    if (m >= 60) {
        h = m / 60;
        m -= 60 * h;
    }
    return TwoDigits(h) + QLatin1Char(':') + TwoDigits(m) + QLatin1Char(':') + TwoDigits(s);
}

} // namespace

QString TrkCountUp(double position)
{
    return Text(qRound64(position));
}

QString TrkCountDown(double position, double length)
{
    // Each side is rounded before the subtraction: length 10.5 and position 3.4 give 11 - 3 = 8,
    // shown as "00:00:08".
    return Text(qRound64(length) - qRound64(position));
}

} // namespace TimeTexts
