#pragma once
// The weighing of the picture kinds ImageMagick decodes (Photoshop, PICT,
// Targa, JPEG 2000), from the plain header each has (for JPEG 2000, its code
// stream's size segment wherever the file's boxes put it; for PICT, every
// opcode: PictWeight), for PictureWeight.
// Reads the header in small pieces; runs on any thread.
#include "media/decode/pictureweight.h"

namespace MagickWeight {

// A JPEG 2000 file's signature box, and a bare code stream's first marker.
bool IsJp2File(const QByteArray& head);
bool IsCodeStream(const QByteArray& head);

// Bytes a pixel costs while ImageMagick decodes `kind`: its own copy at 16
// bits a sample (four samples), and ours at 8. OpenJPEG keeps one more copy,
// at 32 bits a sample of each of the code stream's `components` (four when
// not known).
int BytesPerPixel(PictureWeight::Kind kind, int components = 4);

// Weighs an opened file of one of the kinds above.
PictureWeight::Weight Weigh(QIODevice& file, PictureWeight::Kind kind);

} // namespace MagickWeight
