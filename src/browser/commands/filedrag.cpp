/*
 * Starts a drag that offers only a copy of one file, given as a local-file URL, and reports
 * whether the target took the copy; with a test hook set, the hook answers in place of a real
 * drag.
 */
#include "browser/commands/filedrag.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace {
DragHook& Hook()
{
    static DragHook hook;
    return hook;
}
} // namespace

void SetDragHook(DragHook hook) { Hook() = std::move(hook); }

bool DragFileOut(QWidget* source, const QString& path, const QPixmap& picture)
{
    // Held by the unique_ptr until the drag takes it, so the hook path frees it on return.
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    if (Hook())
        return Hook()(*data, Qt::CopyAction) == Qt::CopyAction;
    auto* drag = new QDrag(source);
    drag->setMimeData(data.release());
    if (!picture.isNull())
        drag->setPixmap(picture);
    // A move, or no answer, is not the copy the user asked for.
    return drag->exec(Qt::CopyAction, Qt::CopyAction) == Qt::CopyAction;
}
