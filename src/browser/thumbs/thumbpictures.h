#pragma once
// The two pictures the thumbnail lists draw for rows without a file: the
// caution picture of a missing favourite and the box of a favourites category.
// Each is made once and the same picture is handed out every time.
#include <QImage>

namespace ThumbPictures {

QImage Caution();      // 64 by 64, transparent around the sign
QImage SmallCaution(); // 32 by 32, the system's caution icon
QImage CategoryBox();  // 64 by 64 category box, transparent around it

} // namespace ThumbPictures
