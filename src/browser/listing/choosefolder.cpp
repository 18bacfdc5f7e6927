/*
 * Shows a folders-only dialog labelled from the request's title, captions and start folder, or
 * returns a set hook's answer instead without building one; either way the result is the chosen
 * path, or an empty string on cancel.
 */
#include "browser/listing/choosefolder.h"
#include "platform/filemodelrelease.h"

#include <QFileDialog>

namespace {
ChooseFolderHook& Hook()
{
    // A function-local static, so the hook exists on first use whatever the order of static
    // initialization.
    static ChooseFolderHook hook;
    return hook;
}
} // namespace

void SetChooseFolderHook(ChooseFolderHook hook) { Hook() = std::move(hook); }

QString ChooseFolder(const ChooseFolderRequest& request, QWidget* parent)
{
    // A non-empty hook answers every call by itself.
    if (Hook())
        return Hook()(request);
    QFileDialog dialog(parent, request.title, request.startFolder);
    const Platform::FileModelRelease released(&dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, request.prompt);
    dialog.setLabelText(QFileDialog::Accept, request.actionCaption);
    dialog.setLabelText(QFileDialog::Reject, request.cancelCaption);
    // Accepted with nothing selected counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
