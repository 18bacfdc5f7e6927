#include "effects/editor/picturesaver.h"

#include "app/varoalerts.h"
#include "media/view/mediadialogs.h"
#include "platform/filemodelrelease.h"
#include "platform/dialogowner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QPointer>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <memory>

namespace PictureSaver {
namespace {
ChooseHook& Hook()
{
    static ChooseHook hook;
    return hook;
}

QByteArray FormatOf(const QString& path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix == "jpg" || suffix == "jpeg")
        return "jpeg";
    if (suffix == "tif")
        return "tiff";
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix))
        return suffix;
    return "png";
}

// The toolkit's own save dialog reads a name with a double quote in it as a
// list of quoted names and keeps only what stands between the quotes. A save
// names one file, so the typed text is taken as that one name.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString chosen;
    QString chosenFilter;

    void accept() override
    {
        // A name typed without a suffix gets the chosen type's, so the
        // dialog's question before replacing asks about the file written.
        chosenFilter = selectedNameFilter();
        setDefaultSuffix(PictureOutput::FilterSuffix(chosenFilter));
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text() : QString();
        if (edit && typed.contains(QLatin1Char('"'))) {
            const QString path = QDir(directory()).absoluteFilePath(typed);
            const QFileInfo info(path);
            if (info.isDir() || typed.endsWith(QLatin1Char('/')))
                return;
            if (info.exists() && !MediaDialogs::AskReplace(this, path))
                return;
            chosen = path;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == Accepted)
            chosen = selectedFiles().value(0);
    }
};

// What the file system said, as a reader takes it: a full disk (or a quota,
// which refuses the same way) by that name, a file size limit by its own,
// anything else as a file that could not be written.
QString WriteFailure(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("The disk is full");
    case EFBIG:
        return QStringLiteral("The file would be larger than this system allows");
    case 0:
        return QStringLiteral("The file could not be written");
    default:
        return QStringLiteral("The file could not be written: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}
} // namespace

void SetChooseHook(ChooseHook hook) { Hook() = std::move(hook); }

PictureOutput::ExportTarget ChooseTarget(QWidget* parent, const QString& suggestedPath)
{
    QString path;
    QString filter;
    if (Hook()) {
        path = Hook()(suggestedPath);
    } else {
        // Made on the heap: a child on the stack would be freed twice when
        // the window goes while the dialog runs its loop.
        QPointer<SaveDialog> dialog = new SaveDialog(parent, QString(), QFileInfo(suggestedPath).absolutePath(),
                                                     PictureOutput::ExportFilters().join(QStringLiteral(";;")));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(QFileInfo(suggestedPath).fileName());
        const Platform::DialogOwnerScope owned(parent);
        const int result = dialog->exec();
        if (!dialog)
            return {};
        const std::unique_ptr<SaveDialog> done(dialog.data());
        const Platform::FileModelRelease released(done.get());
        if (result != QDialog::Accepted)
            return {};
        path = done->chosen;
        filter = done->chosenFilter;
    }
    if (path.isEmpty())
        return {};
    // The picture view's export rules: a suffix of a type that can be
    // written decides the type, any other name gets the chosen type's.
    const PictureOutput::ExportTarget target = PictureOutput::ExportTargetFor(path, filter);
    // The dialog asked about the name it was given; a file of the name that
    // is written instead is asked about here, before anything is written.
    const QFileInfo written(target.path);
    if (target.path != path && (written.exists() || written.isSymLink())
        && !MediaDialogs::AskReplace(parent, target.path))
        return {};
    return target;
}

bool WritePicture(const QString& path, const QImage& picture, QString* error)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = WriteFailure(errno);
        return false;
    }
    QImageWriter writer(&file, FormatOf(path));
    if (FormatOf(path) == "jpeg")
        writer.setQuality(90);
    // A full disk shows up in the writer, at the last flush or at the commit;
    // each cancels the save, and the system's own word says which it was.
    errno = 0;
    if (!writer.write(picture) || !file.flush() || file.error() != QFileDevice::NoError) {
        const int failure = errno;
        if (error) {
            const bool encoder = file.error() == QFileDevice::NoError && writer.error() != QImageWriter::DeviceError
                && failure == 0;
            *error = encoder ? QStringLiteral("The picture could not be encoded: %1").arg(writer.errorString())
                             : WriteFailure(failure);
        }
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        if (error)
            *error = WriteFailure(errno);
        return false;
    }
    return true;
}

void ReportFailure(QWidget* owner, const QString& path, const QString& error)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("The picture could not be saved."),
                              QStringLiteral("%1 (%2)").arg(error, QFileInfo(path).fileName()));
}

} // namespace PictureSaver
