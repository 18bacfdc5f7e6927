#pragma once
// TIFF pictures read a band of rows at a time by libtiff, in the decoder
// process only, straight into the picture at the whole fraction it is shown
// at: a thumbnail or a fitted view touches a band and the small result, never
// a full-size copy, and a picture larger than the picture memory opens at the
// largest fraction that fits, as JPEG and Photoshop pictures do. The picture
// comes out upright as its orientation says, with the size, depth and
// resolution Qt's reader gives the same file. Only the first page is read.
#include "media/decode/rowreader.h"

#include <QIODevice>
#include <optional>

namespace RowReader {

// Reads `device` (a TIFF, from its start) when what is wanted is smaller than
// the picture, or the picture whole is larger than the picture memory.
// Nothing when Qt's reader should read it instead (the whole picture within
// the memory, a form libtiff does not turn into colours, a file libtiff
// cannot open); the device is then back at its start.
std::optional<DecodedPicture> ReadTiff(QIODevice& device, const Want& want);

} // namespace RowReader
