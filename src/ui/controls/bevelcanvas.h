#pragma once
// BevelCanvas: the common ground of the gradient bar and the two section
// headers (BevelBar, BevelHeader, TBBevelHeader): a vertical two-colour
// gradient of GradientHeight + 1 lines, then a one-pixel rule in BottomColor,
// then whatever the class adds. Not placed by windows itself.
#include <QColor>
#include <QWidget>

class BevelCanvas : public QWidget {
    Q_OBJECT

public:
    QColor TopColor = Qt::black;     // colour of gradient line 0
    QColor BottomColor = Qt::black;  // colour of line GradientHeight and of the rule
    int GradientHeight = 0;          // number of the last gradient line

    // The class's active colours, then redraw at once.
    void Active();
    // The class's inactive colours, then redraw at once.
    void Disabled();
    // Sets the class's opening colours; draws nothing. Runs once; called on
    // first show when the window has not called it.
    void Event_Open();

protected:
    struct Colours {
        QColor top;
        QColor bottom;
    };
    struct Looks {
        Colours open;
        Colours active;
        Colours inactive;
    };

    BevelCanvas(const Looks& looks, QWidget* parent);

    // Draws the whole control at once.
    void Update();

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The rule, drawn in the colour of the last gradient line.
    virtual void DrawRule(QPainter& p) = 0;
    // What follows the rule (a caption); nothing by default.
    virtual void DrawOver(QPainter& p);

    // A caption centred across the control, baseline at y 14, in black.
    void DrawCaption(QPainter& p, const QString& caption);

private:
    void Apply(const Colours& colours);

    Looks m_looks;
    bool m_opened = false;
};
