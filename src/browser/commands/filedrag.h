#pragma once
// Dragging a file out of a list to a folder of the file manager: the drag
// carries the file's URL and offers a copy; the file manager makes the copy.
#include <QString>
#include <functional>

class QMimeData;
class QPixmap;
class QWidget;

// Runs the drag to its end. True only when the target took the copy.
bool DragFileOut(QWidget* source, const QString& path, const QPixmap& picture);

// Test hook: answers with the action the drop target took (Qt::IgnoreAction
// when the drop was refused or went nowhere).
using DragHook = std::function<int(const QMimeData& data, int offeredActions)>;
void SetDragHook(DragHook hook); // empty: the real drag
