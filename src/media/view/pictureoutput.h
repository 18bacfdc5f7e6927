#pragma once
// Where the shown picture goes: a printed page, a picture file. Window-free
// so the page and the file are tested without a window or a dialog.
#include <QImage>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace PictureOutput {

// Draws `picture` on the device's page at the top-left corner of the
// printable area, one picture pixel to one point, shrunk to fit the
// printable area and never enlarged. False when nothing could be drawn.
// Runs on any thread (a printer may be painted on off the GUI thread).
bool PrintPicture(const QImage& picture, QPagedPaintDevice& device);

// The name filters of the formats Qt writes ("PNG (*.png)", ...), PNG first.
QStringList ExportFilters();
// What an export writes for the name typed in the save dialog and the filter
// chosen there: a typed suffix that names a format Qt writes chooses that
// format, so the file holds what its name says; any other name gets the
// filter's format and the filter's suffix added (PNG when the filter names
// none).
struct ExportTarget {
    QString path;
    QByteArray format;
};
ExportTarget ExportTargetFor(const QString& path, const QString& filter);
// The suffix a name filter offers ("png" for "PNG (*.png)"); empty for none.
QString FilterSuffix(const QString& filter);
// Writes `picture` to `path` in `format`, whole or not at all: a failed
// write leaves an existing file as it was. False on failure.
bool ExportPicture(const QImage& picture, const QString& path, const QByteArray& format);

} // namespace PictureOutput
