#pragma once
// Saving a picture of the effects window: the user chooses the file and its
// format (by the name's extension), and the picture is written whole or not
// at all, so a refused save leaves the old file as it was. The choice is made
// on the GUI thread; the writing may run on any thread. A failure is reported
// to the user with the reason and the file's name; a cancelled choice is not.
#include <QImage>
#include <QString>
#include <functional>

class QWidget;

namespace PictureSaver {

// The file the user chooses for a picture, starting from the suggested path;
// empty for Cancel. The suggested name reaches the dialog as one name, quotes
// and all.
QString ChoosePath(QWidget* parent, const QString& suggestedPath);

// Writes the picture in the format its extension names (PNG when it names
// none that can be written). False when the file system or the encoder
// refused; *error then holds the reason as the user reads it.
bool WritePicture(const QString& path, const QImage& picture, QString* error = nullptr);

// The alert for a save that failed: the reason and the file's name.
void ReportFailure(const QString& path, const QString& error);

// Tests choose the file instead of the dialog: the hook gets the suggested
// path and returns the chosen one, or an empty text for Cancel.
using ChooseHook = std::function<QString(const QString& suggestedPath)>;
void SetChooseHook(ChooseHook hook);

} // namespace PictureSaver
