/*
 * Converts between the preference globals and a Choice, clamping each value into its control's
 * range in both directions; the interval is seconds in the global and a menu index in the Choice.
 */
#include "settings/prefschoice.h"

#include "app/varoglobals.h"

#include <QtGlobal>

namespace PrefsChoice {
namespace {
int Copy(int& global, int value)
{
    if (global == value)
        return 0;
    global = value;
    return 1;
}
} // namespace

Choice FromGlobals()
{
    using namespace VaroGlobals;
    Choice c;
    // For example, varotimer 12 gives index 7, and 30 is clamped to 15.
    c.intervalIndex = qBound(0, varotimer - kFirstInterval, kIntervalItems - 1);
    // Any stored value other than 1, not only 0, shows as revert.
    c.revert = varosavewin != 1;
    c.thumbsIndex = qBound(0, varothumbs, 1);
    c.volume = qBound(0, varovolume, 255);
    c.bass = qBound(-256, varobass, 256);
    c.treble = qBound(-256, varotreble, 256);
    return c;
}

QVariantList Store(const Choice& c)
{
    using namespace VaroGlobals;
    varotimer = qBound(0, c.intervalIndex, kIntervalItems - 1) + kFirstInterval;
    varothumbs = qBound(0, c.thumbsIndex, 1);
    const int volume = Copy(varovolume, qBound(0, c.volume, 255));
    const int bass = Copy(varobass, qBound(-256, c.bass, 256));
    const int treble = Copy(varotreble, qBound(-256, c.treble, 256));
    varosavewin = c.revert ? 0 : 1;
    return {volume, bass, treble};
}

} // namespace PrefsChoice
