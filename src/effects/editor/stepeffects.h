#pragma once
// A step of the effects chain through the effect catalogue: its name, the
// cells it starts with, whether it renders as soon as it is added, and the
// step applied to its input. Window-free; the renderer calls ApplyChainStep
// on its own thread.
#include <QImage>
#include <QStringList>

#include "effects/editor/chainrenderer.h"

namespace StepEffects {

QString Name(int type);
// Cells 2 onwards as a new row holds them ("1" for Pixelation, "100" for Scale).
QStringList StartCells(int type);
// The effects without parameters render when added; the others start as a
// copy of their input.
bool RendersWhenAdded(int type);
// The named picture of the type's row icon.
QString IconName(int type);

// The step's effect applied to its input; a null picture when it was
// cancelled or its result could not be allocated.
QImage ApplyChainStep(const ChainStep& step, const QImage& input,
                      const ChainRenderer::Progress& progress = {},
                      const CancelToken& cancel = CancelToken());

// A picture as the chain keeps it: 32 bits a pixel, the content unchanged,
// in memory of its own (made anew, off Qt's global pool).
QImage ChainPicture(const QImage& picture);
// A decoded picture as the chain keeps it: the decoder's own when it is
// already 32 bits a pixel (its memory is its own already), else ChainPicture.
QImage ChainPictureOfDecoded(const QImage& decoded);

} // namespace StepEffects
