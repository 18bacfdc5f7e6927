#pragma once
// Memory for decoded pictures. A 24-megapixel photo needs 96 MB, and the
// first touch of that much fresh memory costs more than decoding into it, so
// picture memory is aligned for huge pages and kept for reuse: while the user
// steps through photos of one camera each new picture lands in memory that a
// previous one left, already mapped.
#include <QImage>
#include <QSize>

namespace PictureBuffers {

// A picture of `size` whose pixels live in pooled memory; its bytes are
// uninitialised. Null when the memory cannot be had. The memory goes back to
// the pool when the last copy of the picture is gone.
QImage Make(QSize size, QImage::Format format);
// Gives back the memory of free buffers to the system.
void Trim();
// Bytes of the buffers kept free for reuse.
qint64 FreeBytes();

} // namespace PictureBuffers
