#include "effects/editor/picturesaver.h"

#include "app/varoalerts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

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

QString Choose(QWidget* parent, const QString& suggestedPath)
{
    if (Hook())
        return Hook()(suggestedPath);
    QStringList filters{QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                        QStringLiteral("BMP (*.bmp)")};
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    if (formats.contains("tiff"))
        filters << QStringLiteral("TIFF (*.tif *.tiff)");
    if (formats.contains("webp"))
        filters << QStringLiteral("WebP (*.webp)");
    QString path = QFileDialog::getSaveFileName(parent, QString(), suggestedPath,
                                                filters.join(QStringLiteral(";;")));
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    return path;
}
} // namespace

void SetChooseHook(ChooseHook hook) { Hook() = std::move(hook); }

bool WritePicture(const QString& path, const QImage& picture, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, FormatOf(path));
    if (FormatOf(path) == "jpeg")
        writer.setQuality(90);
    // The writer's own errors come first; then the file's, so a full disk
    // found at the last flush cancels the save too.
    if (!writer.write(picture) || !file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

Result SavePictureAs(QWidget* parent, const QImage& picture, const QString& suggestedPath)
{
    if (picture.isNull())
        return Result::Cancelled;
    const QString path = Choose(parent, suggestedPath);
    if (path.isEmpty())
        return Result::Cancelled;
    QString error;
    if (WritePicture(path, picture, &error))
        return Result::Saved;
    VaroGlobals::AlertWarning(QStringLiteral("The picture could not be saved."),
                              QStringLiteral("%1 (%2)").arg(error, QFileInfo(path).fileName()));
    return Result::Failed;
}

} // namespace PictureSaver
