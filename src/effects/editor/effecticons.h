#pragma once
// The row icon of each effect type: the shared named picture of the type.
// GUI thread only.
#include <QPixmap>

// Null for a type without an icon.
QPixmap EffectIcon(int type);
