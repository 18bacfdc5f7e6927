/*
 * Declares small widget classes that carry the public fields, methods and signals the window's
 * code uses on its controls, and aliases each control name to one of them. Their state sits in
 * plain public fields; Update and the colour methods repaint at once instead of scheduling a
 * paint. Each Event_Open emits Open, some after fixing a size or a line colour first. The two
 * table-based classes keep their rows in QTableWidget, and the combo-based filter in QComboBox.
 */
#pragma once
// Temporary stand-ins for control classes that are still being written
// elsewhere; each goes, with its alias, as soon as the real class is in the
// tree.
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QWidget>

class PendingSegViewButton : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int Type = 0;
    QPixmap NormalPicture, PressedPicture;
    bool MouseIn = false, Pressed = false;
    void Update() { repaint(); }
    void Event_Open() { Q_EMIT Open(); }
Q_SIGNALS:
    void Open();
    void Action();
};

class PendingPillButton : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QString Caption;
    // State 0 means normal and 1 pressed; each setter repaints at once.
    void Normal() { State = 0; Update(); }
    void Pressed() { State = 1; Update(); }
    void Update() { repaint(); }
    // The size is fixed at 60 by 17 before Open is emitted, so its handlers see the final size.
    void Event_Open() { resize(60, 17); Q_EMIT Open(); }
protected:
    int State = 0;
public:
Q_SIGNALS:
    void Open();
    void MouseDown();
    void MouseUp();
    void MouseEnter();
    void MouseExit();
};

class PendingThumbToggle : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool IsSelected = false;
    QColor LineColor;
    QPixmap Backdrop;
    void Update() { repaint(); }
    // Active and Disabled differ only in the grey of the line colour (153 against 187); Event_Open
    // starts in the active colour.
    void Active() { LineColor = QColor(153, 153, 153); Update(); }
    void Disabled() { LineColor = QColor(187, 187, 187); Update(); }
    void Event_Open() { resize(22, 22); LineColor = QColor(153, 153, 153); Q_EMIT Open(); }
Q_SIGNALS:
    void Open();
    void MouseDown();
    void MouseUp();
};

class PendingBevelBar : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QColor TopColor, BottomColor;
    int GradientHeight = 0;
    // Both keep the same top colour; only the bottom colour moves between 153 and 187 grey.
    void Active() { TopColor = QColor(238, 238, 238); BottomColor = QColor(153, 153, 153); repaint(); }
    void Disabled() { TopColor = QColor(238, 238, 238); BottomColor = QColor(187, 187, 187); repaint(); }
};

class PendingBevelHeader : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QString Caption;
    QColor TopColor, BottomColor;
    int GradientHeight = 0;
};

class PendingCanvasSlider : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int Minimum = 0, Maximum = 100, value = 0;
    bool LiveScroll = false, PointsDownRight = false, AbortOnDragOut = false;
Q_SIGNALS:
    void MouseUp(int x, int y);
};

class PendingThumbBrowser : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
    bool PrevsNeeded = false;
    void SetListSize() {}
    void Event_Open() { Q_EMIT Open(); }
    // Clears every row through setRowCount(0); RowCount reads that same table count.
    void DeleteAllRows() { setRowCount(0); }
    int RowCount() const { return rowCount(); }
    // A cell that was never filled has no item, so an empty string comes back instead of a
    // dereference of null.
    QString Cell(int row, int column) const { auto* i = item(row, column); return i ? i->text() : QString(); }
Q_SIGNALS:
    void Open();
    void ThumbPicsUpdated(int row, int count);
};

class PendingRowColorList : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
};

class PendingSearchFilter : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void Populate() {}
};

using SegViewButton = PendingSegViewButton;
using PillButton = PendingPillButton;
using ThumbToggle = PendingThumbToggle;
using BevelBar = PendingBevelBar;
using BevelHeader = PendingBevelHeader;
using CanvasSlider = PendingCanvasSlider;
using ThumbBrowser = PendingThumbBrowser;
using RowColorList = PendingRowColorList;
using SearchFilter = PendingSearchFilter;
