#pragma once
// A decoded picture put in the form it goes back to the program in, in the
// decoder process: one of the forms the program draws as it stands (a
// palette or 1-bit picture by its colours, every other form by its depth and
// its alpha), and only as large as what is shown needs.
#include "media/decode/picturedecoder.h"

namespace DecodedForms {

// `image` in one of the forms the program draws as it stands (the wire's).
QImage Drawable(const QImage& image);

// A picture shown fitted or as a thumbnail comes back at the smallest eighth
// of its size that still fills it, as a JPEG is decoded, each pixel the mean
// of what it covers.
void Reduce(DecodedPicture& out, QSize fitInto, int longSide);

} // namespace DecodedForms
