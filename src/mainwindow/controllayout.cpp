/*
 * Keeps each named control's rectangle in content-area coordinates and writes it onto the widget
 * through Sync, which subtracts the content-space corner of the control the entry names as its
 * parent. Add records registration order in m_order, and every walk over children or over all
 * controls follows that order, since QHash iteration has no fixed order. SetRect moves one
 * rectangle alone, MoveEdges and MoveEdgesBy pass the edge deltas down through Cascade, and
 * ResizeContent moves every control by the window's growth. A parent name not yet added counts as
 * the content area, because value() then yields an empty rectangle whose corner is (0,0).
 */
#include "mainwindow/controllayout.h"

ControlLayout::ControlLayout(QSize contentSize)
    : m_size(contentSize)
{
}

void ControlLayout::Add(const QString& name, QWidget* widget, const QRect& rect, int anchors,
                        const QString& parent)
{
    m_order.append(name);
    m_entries.insert(name, Entry{widget, rect, anchors, parent});
    Sync(name);
}

QRect ControlLayout::Rect(const QString& name) const
{
    // An unknown name yields an empty QRect here and anchors 0 in Anchors.
    return m_entries.value(name).rect;
}

int ControlLayout::Anchors(const QString& name) const
{
    return m_entries.value(name).anchors;
}

QString ControlLayout::NameOf(const QWidget* widget) const
{
    // A linear search over the entries; a widget never added gives an empty name.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->widget == widget)
            return it.key();
    return {};
}

void ControlLayout::SetRect(const QString& name, const QRect& rect)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    it->rect = rect;
    // Children are placed relative to their Qt parent; keep their window
    // rectangles where they were.
    for (const QString& child : m_order)
        if (m_entries[child].parent == name)
            Sync(child);
    Sync(name);
}

void ControlLayout::MoveEdges(const QString& name, const QRect& rect)
{
    const QRect old = Rect(name);
    // Turns the new rectangle into edge deltas: old {0,0,100,50} has right 99, new {0,0,120,50}
    // has right 119, so dRight is 20 and the other deltas 0.
    MoveEdgesBy(name, rect.left() - old.left(), rect.top() - old.top(),
                rect.right() - old.right(), rect.bottom() - old.bottom());
}

void ControlLayout::MoveEdgesBy(const QString& name, int dLeft, int dTop, int dRight, int dBottom)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    it->rect.adjust(dLeft, dTop, dRight, dBottom);
    Cascade(name, dLeft, dTop, dRight, dBottom);
    Sync(name);
}

void ControlLayout::Cascade(const QString& name, int dl, int dt, int dr, int db)
{
    // Each child follows its parent's deltas by its own anchors, and the deltas that result for
    // the child are handed on to its own children, so nesting of any depth moves together.
    for (const QString& child : m_order) {
        Entry& e = m_entries[child];
        if (e.parent != name)
            continue;
        const QRect old = e.rect;
        e.rect = Follow(old, e.anchors, dl, dt, dr, db);
        Cascade(child, e.rect.left() - old.left(), e.rect.top() - old.top(),
                e.rect.right() - old.right(), e.rect.bottom() - old.bottom());
        Sync(child);
    }
}

QRect ControlLayout::Follow(const QRect& r, int anchors, int dl, int dt, int dr, int db)
{
    int left = r.left(), width = r.width(), top = r.top(), height = r.height();
    const bool l = anchors & Anchor::Left, rr = anchors & Anchor::Right;
    const bool t = anchors & Anchor::Top, b = anchors & Anchor::Bottom;
    // Locked to both sides, the left edge moves by dl and the width by dr - dl: width 200 with dl
    // 0 and dr 30 becomes 230. Locked right only, the control slides by dr and keeps its size;
    // locked to neither, it does not move.
    if (l && rr) {
        left += dl;
        width += dr - dl;
    } else if (rr) {
        left += dr;
    } else if (l) {
        left += dl;
    }
    if (t && b) {
        top += dt;
        height += db - dt;
    } else if (b) {
        top += db;
    } else if (t) {
        top += dt;
    }
    return QRect(left, top, width, height);
}

void ControlLayout::ResizeContent(QSize newSize)
{
    const int dw = newSize.width() - m_size.width();
    const int dh = newSize.height() - m_size.height();
    m_size = newSize;
    // An unchanged size leaves every rectangle and widget untouched.
    if (dw == 0 && dh == 0)
        return;
    // The anchors name edges of the window, so each control follows the
    // content area directly, whatever it lies in.
    for (const QString& name : m_order) {
        Entry& e = m_entries[name];
        // Only right and bottom deltas are given: with content 40 taller, a Left|Bottom control
        // moves down 40, a Top|Bottom one grows 40, a Top-only one stays.
        e.rect = Follow(e.rect, e.anchors, 0, 0, dw, dh);
    }
    // Syncing only after every rectangle is updated matters because Sync reads the parent's
    // rectangle, which must already be the new one.
    for (const QString& name : m_order)
        Sync(name);
}

void ControlLayout::Sync(const QString& name)
{
    const Entry& e = m_entries[name];
    // A widget destroyed since (the QPointer is then null) keeps only its rectangle.
    if (!e.widget)
        return;
    // With the parent at (-1,24) and the child at (10,31), the widget is placed at (11,7).
    const QPoint origin = e.parent.isEmpty() ? QPoint() : m_entries.value(e.parent).rect.topLeft();
    QRect r = e.rect.translated(-origin);
    // A control shrunk past zero is shown empty, while the stored rectangle keeps its negative
    // size, so growing back later restores it.
    r.setWidth(qMax(0, r.width()));
    r.setHeight(qMax(0, r.height()));
    e.widget->setGeometry(r);
}
