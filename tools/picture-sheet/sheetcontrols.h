#pragma once
// The controls half of the picture sheet: every drawn control in each look.
#include <QImage>

QImage RenderControlSheet(int width);
