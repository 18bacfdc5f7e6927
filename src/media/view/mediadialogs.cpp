#include "media/view/mediadialogs.h"

#include "platform/filemodelrelease.h"
#include "platform/dialogowner.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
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

ReplaceHook& ReplaceHookRef()
{
    static ReplaceHook hook;
    return hook;
}

} // namespace

void SetPrintHook(PrintHook hook) { PrintHookRef() = std::move(hook); }
void SetSaveHook(SaveHook hook) { SaveHookRef() = std::move(hook); }
void SetReplaceHook(ReplaceHook hook) { ReplaceHookRef() = std::move(hook); }

bool RunPrintDialog(QPrinter& printer, QWidget* parent)
{
    if (PrintHookRef())
        return PrintHookRef()(printer);
    // On the heap: the parent may be closed and deleted while the dialog runs.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    const Platform::DialogOwnerScope owned(parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return false;
    Platform::FileModelRelease::Release(dialog);
    delete dialog;
    return accepted;
}

QString AskSavePath(QWidget* parent, const QString& suggested, const QStringList& filters, QString* filter)
{
    if (SaveHookRef())
        return SaveHookRef()(suggested, filters, filter);
    // The chosen filter's suffix is added to a name typed without one by
    // the dialog itself, so its question before replacing a file asks about
    // the file that will be written.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, QString(), QFileInfo(suggested).absolutePath(), filters.join(QStringLiteral(";;")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggested);
    QFileDialog* d = dialog;
    const auto follow = [d](const QString& chosen) { d->setDefaultSuffix(PictureOutput::FilterSuffix(chosen)); };
    QObject::connect(d, &QFileDialog::filterSelected, d, follow);
    follow(d->selectedNameFilter());
    const Platform::DialogOwnerScope owned(parent);
    const bool accepted = d->exec() == QDialog::Accepted;
    if (!dialog)
        return {};
    QString chosen;
    if (accepted && !d->selectedFiles().isEmpty()) {
        chosen = d->selectedFiles().first();
        if (filter)
            *filter = d->selectedNameFilter();
    }
    Platform::FileModelRelease::Release(d);
    delete d;
    return chosen;
}

bool AskReplace(QWidget* parent, const QString& path)
{
    if (ReplaceHookRef())
        return ReplaceHookRef()(path);
    // Word for word the file dialog's own question, No by default.
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Warning, QString(),
        QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    const Platform::DialogOwnerScope owned(parent);
    const int answer = box->exec();
    if (!box)
        return false;
    delete box;
    return answer == QMessageBox::Yes;
}

std::optional<PictureOutput::ExportTarget> AskExportTarget(QWidget* parent, const QString& suggested,
                                                           const QStringList& filters)
{
    QPointer<QWidget> guard = parent;
    QString filter;
    const QString chosen = AskSavePath(parent, suggested, filters, &filter);
    if (chosen.isEmpty() || (parent && !guard))
        return std::nullopt;
    PictureOutput::ExportTarget target = PictureOutput::ExportTargetFor(chosen, filter);
    // The dialog asked about the name it confirmed; a suffix added after it
    // names another file, which may exist: that one is asked about too.
    const QFileInfo written(target.path);
    if (target.path != chosen && (written.exists() || written.isSymLink())) {
        if (!AskReplace(parent, target.path) || (parent && !guard))
            return std::nullopt;
    }
    return target;
}

} // namespace MediaDialogs
