/*
 * Constructs a horizontal QSlider; everything else is QSlider's own behaviour.
 */
#include "ui/controls/radslider.h"

radSlider::radSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
}
