#include "effects/editor/effecticons.h"

#include "ui/pictures/pictures.h"

QPixmap EffectIcon(int type)
{
    switch (type) {
    case 1: return Pictures::levelsp();
    case 4: return Pictures::smoothingp();
    case 5: return Pictures::sharpenp();
    case 6: return Pictures::pixelatep();
    case 7: return Pictures::embossp();
    case 8: return Pictures::blurp();
    case 9: return Pictures::edgedetectp();
    case 10: return Pictures::twirlp();
    case 11: return Pictures::wavep();
    case 12: return Pictures::motionblurp();
    case 13: return Pictures::grayscalep();
    case 14: return Pictures::invertp();
    case 15: return Pictures::motionblurp();  // Scale shares the Motion Blur picture
    default: return {};
    }
}
