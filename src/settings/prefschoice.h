#pragma once
// What the preferences window edits, apart from the window: the values its
// controls show for the preference globals, and what Save makes of them.
#include <QVariantList>

namespace PrefsChoice {

struct Choice {
    int intervalIndex = 0;  // SSIntMenu: 0 for 5 seconds to 15 for 20
    bool revert = false;    // RevertCheck: store the default frame on closing
    int thumbsIndex = 1;    // ThbSizeMenu: 0 small, 1 large
    int volume = 128;       // 0 to 255
    int bass = 0;           // -256 to 256
    int treble = 0;         // -256 to 256
};

inline constexpr int kIntervalItems = 16;
inline constexpr int kFirstInterval = 5;

// The globals as the controls can show them: a value outside a control's
// range (only a hand-edited preferences file holds one) shows at the nearer
// end of the range.
Choice FromGlobals();

// Stores a choice in the globals and returns the payload of the "preferences
// saved" message: three Integers, 1 where the volume, bass or treble changed.
QVariantList Store(const Choice& choice);

} // namespace PrefsChoice
