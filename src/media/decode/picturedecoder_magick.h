#pragma once
// The picture kinds that Qt has no reader for here (Photoshop, PICT,
// JPEG 2000, Targa without its footer), decoded through ImageMagick within
// the picture memory the rest of the decoder keeps to. Which kind a file is,
// and whether its header may be decoded, PictureWeight decides before the
// bytes come here. Runs on any thread.
#include "media/decode/picturedecoder.h"

#include <QByteArray>

namespace MagickDecoder {

// The largest file read whole for a decode.
constexpr qint64 kMaxFileBytes = PictureDecoder::kMaxBytes;
// Decodes the whole file's bytes as `kind` (ImageMagick's name: "PSD",
// "JP2", "J2K", "PICT", "TGA"), never as anything else, upright and in sRGB.
// Stops, giving Cancelled, once the decode is no longer wanted.
DecodedPicture Decode(const QByteArray& bytes, const QByteArray& kind);

} // namespace MagickDecoder
