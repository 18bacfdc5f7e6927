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
bool PrintPicture(const QImage& picture, QPagedPaintDevice& device);

// The name filters of the formats Qt writes ("PNG (*.png)", ...), PNG first.
QStringList ExportFilters();
// The format for a chosen path and filter: the filter's, else the path's
// suffix, else PNG.
QByteArray ExportFormat(const QString& path, const QString& filter);
// Writes `picture` to `path` in `format`, whole or not at all: a failed
// write leaves an existing file as it was. False on failure.
bool ExportPicture(const QImage& picture, const QString& path, const QByteArray& format);

} // namespace PictureOutput
