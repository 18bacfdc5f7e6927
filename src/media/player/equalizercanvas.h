#pragma once
// The level display's canvas (`Equalizer`): it shows the last picture drawn
// into it and nothing else, so each drawing stays until the next one.
#include <QImage>
#include <QWidget>

class EqualizerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EqualizerCanvas(QWidget* parent = nullptr);

    // Draws `picture` at (0, 0) at once.
    void DrawPicture(const QImage& picture);
    QImage Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
