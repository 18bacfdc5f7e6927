#pragma once
// In-place editing of one cell of a list: a line edit laid over the cell.
// Return or leaving the field ends the editing with the typed text, Escape
// ends it with the text the cell had; either way Finished is sent once, with
// the cell's row and column, as the list's end-of-editing event.
#include <QObject>
#include <QLineEdit>
#include <QPointer>

class QAbstractItemView;

class CellEditor : public QObject {
    Q_OBJECT
public:
    explicit CellEditor(QAbstractItemView* list);

    void Open(int row, int column, const QString& text);
    bool IsOpen() const { return m_field != nullptr; }
    QLineEdit* Field() const { return m_field; }

Q_SIGNALS:
    void Finished(int row, int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void End(bool keep);

    QAbstractItemView* m_list;
    QPointer<QLineEdit> m_field;
    QString m_original;
    int m_row = -1;
    int m_column = -1;
};
