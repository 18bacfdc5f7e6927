#pragma once
// Saving a picture of the effects window: the user chooses the file and its
// format (by the name's suffix, else the type chosen in the dialog), and the
// picture is written whole or not at all, so a refused save leaves the old
// file as it was. The choice is made
// on the GUI thread; the writing may run on any thread. A failure is reported
// to the user with the reason and the file's name; a cancelled choice is not.
#include "media/view/pictureoutput.h"

#include <QImage>
#include <QString>
#include <functional>

class QWidget;

namespace PictureSaver {

// The file the user chooses for a picture, starting from the suggested path,
// and the type it is written in: a name whose suffix is a type that can be
// written keeps it, any other name gets the suffix of the type chosen in the
// dialog. When that name is not the one the dialog confirmed and a file of
// it exists, the user is asked before it is replaced. Empty path for Cancel.
// The suggested name reaches the dialog as one name, quotes and all.
PictureOutput::ExportTarget ChooseTarget(QWidget* parent, const QString& suggestedPath);

// Writes the picture in the format its extension names (PNG when it names
// none that can be written). False when the file system or the encoder
// refused; *error then holds the reason as the user reads it.
bool WritePicture(const QString& path, const QImage& picture, QString* error = nullptr);

// The alert for a save that failed, over the window that saved: the reason
// and the file's name.
void ReportFailure(QWidget* owner, const QString& path, const QString& error);

// Tests choose the file instead of the dialog: the hook gets the suggested
// path and returns the chosen one, or an empty text for Cancel.
using ChooseHook = std::function<QString(const QString& suggestedPath)>;
void SetChooseHook(ChooseHook hook);

} // namespace PictureSaver
