#pragma once
// radSlider: the toolkit's own slider under the name the image effects editor
// declares its parameter sliders with. It adds nothing but a horizontal
// orientation by default (the editor's sliders are all wider than high).
//
// How a window uses it: exactly as a QSlider (setRange, setValue,
// valueChanged, sliderReleased).
#include <QSlider>

class radSlider : public QSlider {
    Q_OBJECT

public:
    explicit radSlider(QWidget* parent = nullptr);
};
