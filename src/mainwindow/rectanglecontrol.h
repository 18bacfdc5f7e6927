#pragma once
// A filled rectangle with an optional border, the backdrop of a window area.
#include <QColor>
#include <QWidget>

class RectangleControl : public QWidget {
    Q_OBJECT
public:
    explicit RectangleControl(QWidget* parent = nullptr);

    QColor FillColor() const { return m_fill; }
    void SetFillColor(const QColor& c);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    QColor BorderColor() const { return m_border; }
    void SetBorderColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::white;
    QColor m_border = Qt::black;
    int m_borderWidth = 1;
};
