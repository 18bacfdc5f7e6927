#pragma once
// Watches the mouse on a list for the two gestures its selection events do
// not tell: a contextual click (the secondary button), and the start of a
// drag of the selected row out of the list. The list's change handler asks
// Contextual() while the pressing click changes the selection; a contextual
// click on the row that is already selected changes nothing, so it is sent
// as ContextOnSelected instead, and the owner shows its menu for both.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractItemView;

class BrowseListWatch : public QObject {
    Q_OBJECT
public:
    explicit BrowseListWatch(QAbstractItemView* list);

    // True from the press of a contextual click until its release.
    bool Contextual() const { return m_contextual; }

Q_SIGNALS:
    void ContextOnSelected();
    // The mouse was pressed on a selected row and moved past the drag distance.
    void DragRow(int row, QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Press(QPoint pos, Qt::MouseButton button);
    bool Move(QPoint pos, Qt::MouseButtons buttons);

    QAbstractItemView* m_list;
    // Compared without asking the list: the viewport still sends events
    // while the list around it is being destroyed.
    QPointer<QWidget> m_viewport;
    bool m_contextual = false;
    int m_pressRow = -1;
    QPoint m_pressPos;
};
