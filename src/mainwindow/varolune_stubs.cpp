// Window methods that other areas of the program fill in. Each group below
// moves to its area's own file when that area is built; until then the
// methods do nothing visible.
#include "mainwindow/varolune.h"

#include "browser/thumbs/rowcolorlist.h"

// ---- Media viewing and playback -------------------------------------------------

