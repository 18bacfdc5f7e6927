#include "effects/editor/imgeffectswin.h"

ImgEffectsWin::ImgEffectsWin(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void ImgEffectsWin::OpenPicture(const QString&) {}
