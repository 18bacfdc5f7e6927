#pragma once
// A panel of pages stacked in one place: only the controls of the current
// page (Value) show. Each page is a child widget covering the whole panel, so
// a control placed on a page sits in the panel's coordinates.
#include <QList>
#include <QWidget>

class PagePanel : public QWidget {
    Q_OBJECT
public:
    explicit PagePanel(int pageCount, QWidget* parent = nullptr);

    int PanelCount() const { return int(m_pages.size()); }
    int Value() const { return m_value; }
    // Shows page value; a change of page raises Change.
    void SetValue(int value);
    QWidget* Page(int index) const;

Q_SIGNALS:
    void Change();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_pages;
    int m_value = 0;
};
