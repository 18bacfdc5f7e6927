#pragma once
// Times as the player shows them: hours, minutes and seconds, each at least
// two digits, joined by ":" ("01:02:05"). Halves of a second round away from
// zero, the one rule of the player's labels, slider and end test.
#include <QString>

namespace TimeTexts {

// The text of a time counted from the start, in seconds.
QString TrkCountUp(double position);
// The text of the time left: the rounded length less the rounded position.
QString TrkCountDown(double position, double length);

} // namespace TimeTexts
