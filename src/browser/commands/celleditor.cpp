#include "browser/commands/celleditor.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

CellEditor::CellEditor(QAbstractItemView* list)
    : QObject(list)
    , m_list(list)
{
}

void CellEditor::Open(int row, int column, const QString& text, const QString& subject)
{
    End(true);
    QAbstractItemModel* model = m_list->model();
    if (!model)
        return;
    // Rows that go or move take the edited row's meaning with them.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &CellEditor::Cancel,
            Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &CellEditor::Cancel,
            Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CellEditor::Cancel,
            Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &CellEditor::Cancel,
            Qt::UniqueConnection);
    const QModelIndex index = m_list->model()->index(row, column);
    m_list->scrollTo(index);
    // Over the name, which a tall row draws just above its middle.
    const QRect cell = m_list->visualRect(index);
    const int height = std::min(cell.height(), m_list->fontMetrics().height() + 8);
    const int top = std::max(cell.top(), cell.top() + cell.height() / 2 - height + 4);
    const QRect field(cell.left(), top, cell.width(), height);
    m_row = row;
    m_column = column;
    m_original = text;
    m_subject = subject;
    m_field = new QLineEdit(text, m_list->viewport());
    m_field->setGeometry(field);
    m_field->installEventFilter(this);
    m_field->show();
    m_field->selectAll();
    m_field->setFocus();
}

bool CellEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                End(key != Qt::Key_Escape);
                return true;
            }
            // Tab ends the rename with the typed name, and the keyboard stays
            // with the list whose row was renamed.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                End(true);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            End(true);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CellEditor::End(bool keep)
{
    if (!m_field)
        return;
    const QString text = keep ? m_field->text() : m_original;
    Close();
    Q_EMIT Finished(m_row, m_column, text);
}

void CellEditor::Cancel()
{
    Close();
}

void CellEditor::Close()
{
    if (!m_field)
        return;
    // Taken out first, so the focus change while it goes cannot end it twice.
    QLineEdit* field = m_field;
    m_field = nullptr;
    field->removeEventFilter(this);
    // The focus goes to the list before the field hides: a focused field that
    // hides hands the focus on as Tab does, and the list's Tab moves its
    // selection to the next row.
    m_list->setFocus();
    field->hide();
    field->deleteLater();
}
