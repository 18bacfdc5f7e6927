#include "media/view/mediadialogs.h"

#include <QFileDialog>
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
    return QFileDialog::getSaveFileName(parent, QString(), suggested, filters.join(QStringLiteral(";;")),
                                        filter);
}

} // namespace MediaDialogs
