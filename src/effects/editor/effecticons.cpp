/*
 * Maps an effect type to its shared named picture, or null when the type has none.
 */
#include "effects/editor/effecticons.h"

#include "effects/editor/stepeffects.h"
#include "ui/pictures/pictures.h"

QPixmap EffectIcon(int type)
{
    const QString name = StepEffects::IconName(type);
    return name.isEmpty() ? QPixmap() : Pictures::Named(name);
}
