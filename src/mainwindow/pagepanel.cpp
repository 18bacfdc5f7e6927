/*
 * Creates the page widgets, switches which one shows and keeps every page sized to the whole
 * panel.
 */
#include "mainwindow/pagepanel.h"

PagePanel::PagePanel(int pageCount, QWidget* parent)
    : QWidget(parent)
{
    for (int i = 0; i < pageCount; ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        // Only page 0 starts visible, matching m_value's first value of 0; with a pageCount of 0
        // there are no pages and Page returns nullptr.
        page->setVisible(i == 0);
        m_pages.append(page);
    }
}

void PagePanel::SetValue(int value)
{
    // Out-of-range and unchanged values return early, so Change fires only on a real switch:
    // SetValue(3) on a three-page panel does nothing.
    if (value < 0 || value >= PanelCount() || value == m_value)
        return;
    m_pages[m_value]->setVisible(false);
    m_value = value;
    m_pages[m_value]->setVisible(true);
    Q_EMIT Change();
}

QWidget* PagePanel::Page(int index) const
{
    return index >= 0 && index < PanelCount() ? m_pages[index] : nullptr;
}

void PagePanel::resizeEvent(QResizeEvent*)
{
    for (QWidget* page : std::as_const(m_pages))
        page->setGeometry(rect());
}
