#pragma once
// The modal dialogs of the picture commands (print, export) behind hooks, so
// tests can play the user: a hook stands in for the dialog and answers it.
#include "media/view/pictureoutput.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

// The save dialog's own question before it replaces `path`, an existing
// file: true for Yes.
using ReplaceHook = std::function<bool(const QString& path)>;
void SetReplaceHook(ReplaceHook hook);
bool AskReplace(QWidget* parent, const QString& path);

// The whole save dialog of a picture export: the path and type chosen, and
// the file that will actually be written for them (ExportTargetFor). When
// that file is not the one the dialog confirmed and it exists, the dialog's
// replace question is asked about it. Nothing when the user cancelled or
// answered No; nothing is written here either way. Runs nested event loops:
// callers check their window is still there afterwards.
std::optional<PictureOutput::ExportTarget> AskExportTarget(QWidget* parent, const QString& suggested,
                                                           const QStringList& filters = PictureOutput::ExportFilters());

} // namespace MediaDialogs
