#pragma once
// In-place editing of one cell of a list: a line edit laid over the cell.
// Return or leaving the field ends the editing with the typed text, Escape
// ends it with the text the cell had; either way Finished is sent once, with
// the cell's row and column, as the list's end-of-editing event. The editor
// keeps the item it was opened for (its subject), and closes without Finished
// when the list's rows are emptied, relisted or removed under it, so an
// ending never lands on another row's item.
#include <QObject>
#include <QLineEdit>
#include <QPointer>

class QAbstractItemView;

class CellEditor : public QObject {
    Q_OBJECT
public:
    explicit CellEditor(QAbstractItemView* list);

    void Open(int row, int column, const QString& text, const QString& subject = QString());
    // Closes the field without Finished.
    void Cancel();
    bool IsOpen() const { return m_field != nullptr; }
    QLineEdit* Field() const { return m_field; }
    // The item the last opening was for; kept after Finished.
    QString Subject() const { return m_subject; }

Q_SIGNALS:
    void Finished(int row, int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void End(bool keep);
    void Close();

    QAbstractItemView* m_list;
    QPointer<QLineEdit> m_field;
    QString m_original;
    QString m_subject;
    int m_row = -1;
    int m_column = -1;
};
