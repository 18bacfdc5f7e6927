#pragma once
// The player's time texts, HH:MM:SS: elapsed time, remaining time, a movie's
// length. Times are rounded to whole seconds by qRound (halves away from
// zero), the one rule of the labels, the slider and the end test.
#include <QString>

namespace TimeTexts {

QString CountUp(double position);
QString CountDown(double position, double length);
// HH:MM:SS of a whole number of seconds (below 0 counts as 0); hours take as
// many digits as they need.
QString OfSeconds(qint64 seconds);

} // namespace TimeTexts
