#pragma once
// CanvasSlider: a horizontal slider drawn from the named pictures (a track
// stretched across the control and an 18-pixel-wide thumb with normal, pressed
// and disabled looks). The player's position slider and the volume, bass and
// treble sliders of the preferences window.
//
// How a window uses it:
//     auto* slider = new CanvasSlider(box);
//     slider->setGeometry(450, 52, 83, 16);
//     slider->Minimum = 0; slider->Maximum = 100; slider->value = 0;
//     slider->LiveScroll = true;
//     connect(slider, &CanvasSlider::MouseUp, ...);       // read slider->value
//     connect(slider, &CanvasSlider::ValueChanged, ...);  // read slider->value
// SetValue(v) stores v, reports a change and redraws at once; writing `value`
// directly reports and draws nothing (the next paint shows it).
#include <QWidget>

class CanvasSlider : public QWidget {
    Q_OBJECT

public:
    explicit CanvasSlider(QWidget* parent = nullptr);

    int Minimum = 0;
    int Maximum = 0;
    int value = 0;
    bool LiveScroll = false;      // report and redraw while the mouse drags
    bool AbortOnDragOut = false;  // a drag outside restores the value of the press
    bool PointsDownRight = false; // the thumb's tip points down (set by its owners; one thumb picture serves)
    int XPos = 0;                 // left edge of the thumb where it was last drawn

    // Stores v (not clamped); raises ValueChanged when it differs from the
    // value last reported; redraws.
    void SetValue(int v);
    // Draws track and thumb for the present value at once; an invisible
    // slider draws nothing and keeps XPos.
    void RefreshSlider(bool full);
    // Runs once: the present value becomes the one last reported, then Open
    // fires. Called on first show when the window has not called it.
    void Event_Open();

Q_SIGNALS:
    void ValueChanged();
    void Open();
    void MouseUp(int x, int y);

protected:
    bool ThumbPressed = false;
    int prevValue = 0;
    int startValue = 0;
    bool refreshed = false;

    int GetThumbWidth() const;
    int GetValueFromCoords(int x, int y) const;

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ThumbLeft() const;
    void ReportIfChanged();
    void DragInside(int x, int y);
    void DragOutside();

    bool m_opened = false;
    bool m_claimed = false;
};
