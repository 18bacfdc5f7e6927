#pragma once
// The picture kinds that Qt has no reader for here (Photoshop, PICT,
// JPEG 2000, Targa without its footer), decoded through ImageMagick within
// the picture memory the rest of the decoder keeps to. Runs on any thread.
#include "media/view/picturedecoder.h"

#include <QByteArray>
#include <QString>

namespace MagickDecoder {

// ImageMagick's name of the kind the first bytes show ("PSD", "JP2",
// "J2K"); empty when they show none of its kinds.
QByteArray KindOfContent(const QByteArray& head);
// The kind a file's name says, for kinds without a signature ("PICT",
// "TGA", and those above); empty for any other name.
QByteArray KindOfName(const QString& path);
// The upright size the picture's header declares, for the kinds whose
// header is plain (Photoshop, PICT, Targa); invalid when it cannot be read.
QSize DeclaredSize(const QByteArray& head, const QByteArray& kind);
// Bytes a pixel costs while ImageMagick decodes `kind`: its own copy, ours,
// and the JPEG 2000 library's.
qint64 BytesPerPixel(const QByteArray& kind);
// The first bytes of a file that DeclaredSize and Check read.
constexpr qint64 kHeadBytes = 1024;
// The largest file read whole for a decode.
constexpr qint64 kMaxFileBytes = PictureDecoder::kMaxBytes;
// Weighs a file of `kind` by its first bytes and its size before it is read:
// a header whose size cannot be read or cannot be, or a picture whose decode
// would take more than the picture memory, or more tiles than the file has
// room for, is refused (Damaged, TooLarge); None lets the decode go on.
PictureFailure Check(const QByteArray& head, const QByteArray& kind, qint64 fileSize);
// Decodes the whole file's bytes as `kind`, never as anything else. Stops,
// giving Cancelled, once the decode is no longer wanted.
DecodedPicture Decode(const QByteArray& bytes, const QByteArray& kind);

} // namespace MagickDecoder
