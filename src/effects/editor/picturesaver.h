#pragma once
// Saving a picture of the effects window: the user chooses the file and its
// format (by the name's extension), and the picture is written whole or not
// at all, so a refused save leaves the old file as it was. A failure is
// reported to the user; a cancelled choice is not.
#include <QImage>
#include <QString>
#include <functional>

class QWidget;

namespace PictureSaver {

enum class Result { Saved, Cancelled, Failed };

Result SavePictureAs(QWidget* parent, const QImage& picture, const QString& suggestedPath);

// Writes the picture in the format its extension names (PNG when it names
// none that can be written). False when the file system or the encoder
// refused; *error then holds the reason.
bool WritePicture(const QString& path, const QImage& picture, QString* error = nullptr);

// Tests choose the file instead of the dialog: the hook gets the suggested
// path and returns the chosen one, or an empty text for Cancel.
using ChooseHook = std::function<QString(const QString& suggestedPath)>;
void SetChooseHook(ChooseHook hook);

} // namespace PictureSaver
