/*
 * Builds each sheet: the basic menu bar with its handlers bound sits above a content widget fixed
 * at the given size with a 12-pixel font, the layout has no margins or spacing, and Ctrl+W rejects
 * the dialog.
 */
#include "favourites/favesheet.h"

#include "app/menubasic.h"

#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>

FaveSheet::FaveSheet(const QSize& contentSize, QWidget* parent)
    : QDialog(parent)
    , m_content(new QWidget(this))
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_content->setObjectName(QStringLiteral("Content"));
    m_content->setFixedSize(contentSize);
    QFont system = m_content->font();
    system.setPixelSize(12);
    m_content->setFont(system);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(this);
    MenuBasic(bar);
    BindMenuBasicHandlers(bar);
    layout->setMenuBar(bar);
    layout->addWidget(m_content);
    // With a fixed size constraint the dialog takes the layout's size, the content size plus the
    // bar's height, and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* closeKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);
}
