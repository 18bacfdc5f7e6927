#include "media/view/mediadialogs.h"

#include "media/view/pictureoutput.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace MediaDialogs {
namespace {

PrintHook& PrintHookRef()
{
    static PrintHook hook;
    return hook;
}

SaveHook& SaveHookRef()
{
    static SaveHook hook;
    return hook;
}

} // namespace

void SetPrintHook(PrintHook hook) { PrintHookRef() = std::move(hook); }
void SetSaveHook(SaveHook hook) { SaveHookRef() = std::move(hook); }

bool RunPrintDialog(QPrinter& printer, QWidget* parent)
{
    if (PrintHookRef())
        return PrintHookRef()(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QString AskSavePath(QWidget* parent, const QString& suggested, const QStringList& filters, QString* filter)
{
    if (SaveHookRef())
        return SaveHookRef()(suggested, filters, filter);
    // The chosen filter's suffix is added to a name typed without one by
    // the dialog itself, so its question before replacing a file asks about
    // the file that will be written.
    QFileDialog dialog(parent, QString(), QFileInfo(suggested).absolutePath(), filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggested);
    const auto follow = [&dialog](const QString& chosen) {
        dialog.setDefaultSuffix(PictureOutput::FilterSuffix(chosen));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    follow(dialog.selectedNameFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (filter)
        *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

} // namespace MediaDialogs
