#pragma once
// Where every control of a window stands, kept in the coordinates of the
// window's content area (as the declarations give them, also for controls
// that lie inside other controls). The window's handlers read and change these
// rectangles; the layout maps them onto the Qt parents the controls really sit
// in, and keeps each control locked to the edges it is anchored to.
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Anchor {
enum : int { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
}

class ControlLayout {
public:
    explicit ControlLayout(QSize contentSize);

    // parent: name of the containing control; empty for the content area.
    void Add(const QString& name, QWidget* widget, const QRect& rect, int anchors,
             const QString& parent = {});

    bool Has(const QString& name) const { return m_entries.contains(name); }
    QRect Rect(const QString& name) const;
    int Anchors(const QString& name) const;
    QString NameOf(const QWidget* widget) const;
    QSize ContentSize() const { return m_size; }

    // Sets a rectangle as it is, without touching the controls inside it.
    void SetRect(const QString& name, const QRect& rect);
    // Sets a rectangle and lets the controls inside it follow its edges by
    // their anchors (what a splitter does to the panes it drives).
    void MoveEdges(const QString& name, const QRect& rect);
    void MoveEdgesBy(const QString& name, int dLeft, int dTop, int dRight, int dBottom);

    // The content area took a new size: every control keeps its distance to
    // the edges it is locked to, stretches when locked to both, stays put
    // when locked to neither.
    void ResizeContent(QSize newSize);

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect rect;
        int anchors = 0;
        QString parent;
    };
    static QRect Follow(const QRect& r, int anchors, int dl, int dt, int dr, int db);
    void Cascade(const QString& name, int dl, int dt, int dr, int db);
    void Sync(const QString& name);

    QSize m_size;
    QStringList m_order;
    QHash<QString, Entry> m_entries;
};
