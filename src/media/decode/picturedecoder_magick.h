#pragma once
// The picture kinds that Qt has no reader for here (Photoshop, PICT,
// JPEG 2000, Targa without its footer), and the forms of PNG and TIFF that
// Qt's readers show wrong, decoded through ImageMagick within the picture
// memory the rest of the decoder keeps to, whatever the system's
// ImageMagick policy allows. Which kind and form a file is, and whether its
// header may be decoded, PictureWeight decides before the bytes come here.
// Runs on any thread.
#include "media/decode/picturedecoder.h"

#include <QByteArray>

namespace MagickDecoder {

// Starts ImageMagick with the limits of the memory rule, whatever the
// system's policy says, and loads the coder of every kind it decodes. Once
// for the process, before the first decode; Decode calls it too.
void Initialise();
// The largest file read whole for a decode.
constexpr qint64 kMaxFileBytes = PictureDecoder::kMaxBytes;
// Decodes the whole file's bytes as `kind` (ImageMagick's name: "PSD",
// "JP2", "J2K", "PICT", "TGA", and "PNG" or "TIFF" for the forms Qt's
// readers show wrong), never as anything else, upright and in sRGB.
// Stops, giving Cancelled, once the decode is no longer wanted.
DecodedPicture Decode(const QByteArray& bytes, const QByteArray& kind);

} // namespace MagickDecoder
