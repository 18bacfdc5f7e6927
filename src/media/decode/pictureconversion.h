#pragma once
// Converting a large picture to another format without Qt's global pool.
// QImage::convertToFormat spreads a picture of more than about 130,000
// pixels over QThreadPool::globalInstance(), and the raster engine waits for
// that same pool whenever a window draws scaled: a large conversion there
// holds every such paint. Here the rows are converted in pieces too small for
// Qt to spread, on the calling thread or on whatever pool the caller runs the
// pieces on. Runs on any thread.
#include <QImage>

#include <functional>

namespace PictureConversion {

// Runs work(first, end) over rows 0..rows, in pieces of any size (each a
// range of whole rows, each row once), in any order and on any thread; all
// done when it returns. Empty: every row on the calling thread.
using RowRunner = std::function<void(int rows, const std::function<void(int first, int end)>& work)>;

// `picture` in `format`, in memory of its own that goes back to the system
// off the window's thread (a ReleasedPicture), with its colour space and
// resolution. Null when the memory cannot be had.
QImage Converted(const QImage& picture, QImage::Format format, const RowRunner& runner = {});

} // namespace PictureConversion
