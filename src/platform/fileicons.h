#pragma once
// File icons by MIME type from the icon theme, Breeze when the desktop names
// no theme (a bare X server). Icons are made on the GUI thread and kept, one
// per MIME type, so ten thousand JPEG rows share one picture.
#include <QIcon>
#include <QImage>
#include <QString>

namespace FileIcons {

// The MIME type name of a file or folder, by its name (any thread).
QString MimeName(const QString& path);

// GUI thread only.
QIcon IconForMime(const QString& mimeName);
QIcon IconForFile(const QString& path);
// The icon drawn as a square picture of `size` pixels (transparent around it).
QImage PictureForMime(const QString& mimeName, int size = 64);
QImage PictureForFile(const QString& path, int size = 64);

} // namespace FileIcons
