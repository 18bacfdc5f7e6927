#pragma once
// Runs a routine's rows in bands on a thread pool of the routines' own, the
// calling thread working too, so a run finishes even when no pool thread
// starts. Used by the routines only.
//
// The bands are fixed by the picture's height and the band height alone, and
// each band writes only its own rows, so a result never depends on how many
// threads took part or in what order they finished. Progress is reported on
// the calling thread, in row order, about a hundred times; the cancel token is
// looked at before each band.
#include "effects/routines/effectrun.h"

#include <functional>

class QThreadPool;

namespace RowBands {

// The pool the bands' helpers run on.
QThreadPool& Pool();

// Calls work(firstRow, endRow) for bands of bandRows rows covering 0..rows.
// Returns false when the run was cancelled (some bands then never ran).
bool Run(int rows, int bandRows, const EffectRun& run, const std::function<void(int, int)>& work);

// A band height that gives some hundred bands, at least minRows high.
int BandRowsFor(int rows, int minRows = 1);

} // namespace RowBands
