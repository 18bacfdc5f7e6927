#pragma once
// Named interface pictures: toolbar icons, picture-button faces, the pieces of
// the pill tabs and the picture slider, list badges, effect icons and window
// artwork. Code never opens these files itself; it asks for a picture by name:
//
//     painter.drawPixmap(0, 0, Pictures::pbiadd());
//     button->NormalPicture = Pictures::Named("pbisearch");
//
// The first request loads the file from the pictures folder (compiled into the
// application as ":/pictures"), applies the picture's treatment once (white
// made transparent, or its alpha taken from a mask picture, which is itself a
// named picture loaded through its own slot) and keeps it for the rest of the
// run. Every later request hands out the same shared QPixmap (same cacheKey),
// so the drawn controls may ask on every paint. A load that gives nothing keeps
// nothing: the result is a null QPixmap and the next request tries again.
//
// GUI thread only: worker threads never load interface pictures.
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "ui/pictures/picturelist.h"

namespace Pictures {

#define VARO_PICTURE_DECLARE(name, ...) QPixmap name();
VARO_PICTURE_LIST(VARO_PICTURE_DECLARE, VARO_PICTURE_DECLARE, VARO_PICTURE_DECLARE)
#undef VARO_PICTURE_DECLARE

// The picture of that name (case counts); null for an unknown name or when the
// file cannot be read as a picture.
QPixmap Named(const QString& name);

// Every picture name, in table order.
QStringList Names();

// The file that a name reads inside the pictures folder ("blur_mask.pct" for
// "blurmask"); empty for an unknown name.
QString FileName(const QString& name);

// Gives `target` the alpha of a mask picture placed at `at`: black shows,
// white hides, greys in between. Pixels outside the mask keep their alpha.
// Used for the masked pictures here and by controls that compose pictures
// from masked pieces.
void ApplyMask(QImage& target, const QImage& mask, QPoint at = QPoint());

// Test hook: read pictures from `folder` instead of the compiled-in one (an
// empty text restores it). Empties every slot.
void SetFolderForTest(const QString& folder);

} // namespace Pictures
