#pragma once
// PNG pictures read row by row with libpng, straight into the picture at the
// whole fraction it is wanted at (RowReader's rules): a thumbnail or a fitted
// view of a large PNG touches a few rows and the small result rather than
// the whole picture, and a PNG larger than the picture memory is shown at
// the largest fraction that fits instead of being refused. Every form (grey,
// palette, RGB, with alpha or a transparent colour, 1 to 16 bits, interlaced
// or not) comes out as 8-bit B, G, R, A: RGB32, or premultiplied ARGB32 when
// it has transparency. Runs in the decoder process only: libpng is not the
// program's code.
#include "media/decode/picturedecoder.h"
#include "media/decode/rowreader.h"

#include <QIODevice>
#include <QSize>
#include <optional>

namespace PngRows {

// Reads the PNG on `device` from its start. Nothing when it is wanted at
// its full size and Qt's reader can hold it whole (the device is back at
// its start); a failure (Damaged, TooLarge, Cancelled) when the file cannot give
// its picture. The answer says what Qt's reader would of the file: its
// size, its bits a pixel as Qt's picture holds them, and its resolution
// (72 when it says none).
std::optional<DecodedPicture> Read(QIODevice& device, const RowReader::Want& want);

// The whole fraction (1/k) a PNG of `size` is read at: RowReader's, and for
// an interlaced one, whose pixels come in passes over the whole picture, the
// sums of its blocks held beside the picture within the same memory.
int Fraction(QSize size, const RowReader::Want& want, bool interlaced);
// Bytes each pixel of the picture read at 1/k takes while it is read.
int BytesPerPixel(int k, bool interlaced);

} // namespace PngRows
