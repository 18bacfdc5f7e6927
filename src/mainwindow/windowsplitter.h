#pragma once
// The bar between two panes of a window. A bar taller than wide divides left
// from right, one wider than tall divides top from bottom. Dragging it moves
// the bar, stretches the controls registered before it and shrinks the ones
// registered after it (their contents follow by their anchors), keeps the
// minimum sizes of both sides, and reports each move with the displacement
// since the previous report: SplitterMoved(dx, 0) for a vertical bar,
// SplitterMoved(0, dy) for a horizontal one.
#include <QWidget>

class ControlLayout;

class WindowSplitter : public QWidget {
    Q_OBJECT
public:
    explicit WindowSplitter(QWidget* parent = nullptr);

    int MinBeforeArea = 0;
    int MinAfterArea = 0;

    void SetControlLayout(ControlLayout* layout, const QString& ownName);
    void AddControl(QWidget* control, bool before);
    bool IsVertical() const;

    // Moves the bar by d pixels (clamped to the minimum areas) as a drag
    // would; returns the displacement actually applied.
    int MoveBar(int d);

Q_SIGNALS:
    void SplitterMoved(int dx, int dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Position() const;
    int ContainerExtent() const;

    ControlLayout* m_layout = nullptr;
    QString m_name;
    QList<QWidget*> m_before;
    QList<QWidget*> m_after;
    bool m_dragging = false;
    int m_dragOrigin = 0;   // pointer position along the axis at the press
    int m_barOrigin = 0;    // bar position at the press
};
