#pragma once
// What the effects window takes from the effect catalogue: each type's name,
// the cells it starts with, whether it renders as soon as it is added, and
// applying one step of the chain to its input. Window-free; the renderer
// calls ApplyChainStep on its own thread.
#include <QImage>
#include <QStringList>

#include "effects/editor/chainrenderer.h"

namespace StepEffects {

// The twelve types that can be added, in the order of the menu.
QList<int> AddableTypes();
QString Name(int type);
// Cells 2 onwards as the row starts ("1" for Pixelation, "100" for Scale).
QStringList StartCells(int type);
// The effects without parameters render when added; the others start as a
// copy of their input.
bool RendersWhenAdded(int type);

// The step's effect applied to its input; a null picture when it failed.
QImage ApplyChainStep(const ChainStep& step, const QImage& input,
                      const ChainRenderer::Progress& progress);

// A picture as the chain keeps it: 32-bit ARGB, the content unchanged.
QImage ChainPicture(const QImage& picture);

} // namespace StepEffects
