#pragma once
// The modal dialogs of the picture commands (print, export) behind hooks, so
// tests can play the user: a hook stands in for the dialog and answers it.
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace MediaDialogs {

// Print dialog: true when the user confirmed (the printer then holds the
// user's choices).
using PrintHook = std::function<bool(QPrinter& printer)>;
void SetPrintHook(PrintHook hook);
bool RunPrintDialog(QPrinter& printer, QWidget* parent);

// Save dialog of the export: the chosen path (empty when cancelled) from the
// suggested one and the offered name filters; `filter` receives the chosen
// filter.
using SaveHook = std::function<QString(const QString& suggested, const QStringList& filters, QString* filter)>;
void SetSaveHook(SaveHook hook);
QString AskSavePath(QWidget* parent, const QString& suggested, const QStringList& filters, QString* filter);

} // namespace MediaDialogs
