/*
 * A filter on a list's viewport that turns mouse input into two signals. A right press on a
 * selected row emits ContextOnSelected. A left press on a row, then a move past the start-drag
 * distance, emits DragRow if that row is selected. Press records the row and point, Move consumes
 * them, and release resets them.
 */
#include "browser/commands/browselistwatch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>

BrowseListWatch::BrowseListWatch(QAbstractItemView* list)
    : QObject(list)
    , m_list(list)
    , m_viewport(list->viewport())
{
    // The filter sits on the viewport because that widget receives the list's mouse events.
    m_viewport->installEventFilter(this);
    // Rows leave the list only through DragRow, so the view starts no drag
    // of its own.
    list->setDragEnabled(false);
}

bool BrowseListWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object pass through untouched.
    if (!m_viewport || watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return Press(mouse->position().toPoint(), mouse->button());
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return Move(mouse->position().toPoint(), mouse->buttons());
    }
    case QEvent::MouseButtonRelease:
        // Resetting on release means a later move without a press cannot start a drag.
        m_contextual = false;
        m_pressRow = -1;
        break;
    default:
        break;
    }
    return false;
}

bool BrowseListWatch::Press(QPoint pos, Qt::MouseButton button)
{
    const QModelIndex index = m_list->indexAt(pos);
    // A press that is not with the left button, or that lands off any row, stores -1, which Move
    // treats as no drag.
    m_pressRow = button == Qt::LeftButton && index.isValid() ? index.row() : -1;
    m_pressPos = pos;
    m_contextual = button == Qt::RightButton;
    if (m_contextual && index.isValid() && m_list->selectionModel()
        && m_list->selectionModel()->isRowSelected(index.row(), index.parent())) {
        Q_EMIT ContextOnSelected();
        // Returning true consumes the press, so the view does not change the selection under a
        // right click.
        return true;
    }
    return false;
}

bool BrowseListWatch::Move(QPoint pos, Qt::MouseButtons buttons)
{
    // Distance is Manhattan: a press at (10,10) and a move to (13,12) count as 5.
    if (m_pressRow < 0 || !(buttons & Qt::LeftButton)
        || (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return false;
    const int row = m_pressRow;
    // Cleared before the check, so one press yields at most one DragRow.
    m_pressRow = -1;
    if (!m_list->selectionModel() || !m_list->selectionModel()->isRowSelected(row, QModelIndex()))
        return false;
    Q_EMIT DragRow(row, pos);
    return true;
}
