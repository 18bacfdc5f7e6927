#pragma once
// The file-properties list: label and value rows with a light tint behind
// every second row, so a row's label and value are easy to follow across.
#include <QTableWidget>
#include <functional>

class RowColorList : public QTableWidget {
    Q_OBJECT
public:
    explicit RowColorList(QWidget* parent = nullptr);

    // The owner's handler of the cell-background event: called after the tint
    // with black as the pen; true when it painted the background itself.
    std::function<bool(QPainter& g, int row, int column)> CellBackgroundPaint;

    // Tints even rows and asks the owner's handler; false when none is bound.
    bool Event_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);

    void AddRow(const QString& label, const QString& value);
    void DeleteAllRows();
    QString Cell(int row, int column) const;
};
