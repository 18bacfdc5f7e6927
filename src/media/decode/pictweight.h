#pragma once
// The weighing of a PICT by what its opcodes declare, not only its frame.
// ImageMagick's reader paints every pixel map of the picture on a tile of
// the map's own size, unpacks the map's rows into a buffer of its own (at
// least 32 KB a row, 128 KB for direct pixels, whatever the row holds), lets
// a clipping region resize the canvas and decodes an embedded JPEG at its
// own size: a small frame may hide a map of thousands of pixels a side. The opcodes are walked as that
// reader (ImageMagick 6.9's) walks them, in pieces, so each map, region and
// JPEG it meets is counted, and a file whose opcodes that reader refuses (a
// map whose rows the file does not hold, among others) is damaged here too.
// Runs on any thread.
#include "media/decode/pictureweight.h"

namespace PictWeight {

// Weighs an opened PICT (with its 512-byte file header, or the 4-byte one of
// a PICT kept inside another document).
PictureWeight::Weight Weigh(QIODevice& file);

} // namespace PictWeight
