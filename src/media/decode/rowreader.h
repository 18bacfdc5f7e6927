#pragma once
// Photoshop, Targa and GIF pictures read row by row from the opened file,
// straight into the picture that is shown: no second copy of the pixels at a
// wider sample, so a picture is held to the same memory rule as a JPEG. Only
// the common forms are read here (a Photoshop file's merged picture,
// greyscale, RGB or CMYK at 8 or 16 bits, raw or PackBits; a Targa of true
// colour or grey, raw or run-length coded; a GIF's first picture, as Qt's
// reader shows it); for any other form nothing is returned and the caller
// goes on as before. Runs on any thread.
#include "media/decode/picturedecoder.h"

#include <QFile>
#include <QSize>
#include <optional>

namespace RowReader {

// What the caller wants: fitted into `fitInto`, a thumbnail of `longSide`, or
// (neither) the full size. A picture larger than the picture memory, or than
// what is wanted, is read at a whole fraction of its size, each pixel the
// mean of the block it stands for.
struct Want {
    QSize fitInto;
    int longSide = 0;
};

// Each reads `file` from its start. Nothing when the form is not one read
// here; a failure (Damaged, Cancelled) when the file is one but cannot give
// its picture.
std::optional<DecodedPicture> ReadPsd(QFile& file, const Want& want);
std::optional<DecodedPicture> ReadTga(QFile& file, const Want& want);
std::optional<DecodedPicture> ReadGif(QFile& file, const Want& want);
std::optional<DecodedPicture> ReadTiffStrips(QFile& file, const Want& want);
// A PNG, in the form the decoder process would give it; nothing for what
// this reader is not sure of, the file back at its start.
std::optional<DecodedPicture> ReadPng(QFile& file, const Want& want);

} // namespace RowReader
