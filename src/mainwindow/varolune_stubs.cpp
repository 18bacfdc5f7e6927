// Window methods that other areas of the program fill in. Each group below
// moves to its area's own file when that area is built; until then the
// methods do nothing visible.
#include "mainwindow/varolune.h"

#include "browser/thumbs/rowcolorlist.h"

// ---- Media viewing and playback -------------------------------------------------

// ---- Favourites ----------------------------------------------------------------------
void Varolune::ActionsFaves(const QString&) {}
void Varolune::FavesLister_Change() {}
void Varolune::FavesLister_Open() {}
void Varolune::FavesLister_DoubleClick() {}
void Varolune::FavesLister_ThumbPicsUpdated(int, int) {}
bool Varolune::FavesLister_KeyDown(const QString&) { return false; }
void Varolune::FNewListBtn_Action() {}
void Varolune::FDeleteBtn_Action() {}
void Varolune::FOptionsBtn_Action() {}
void Varolune::FSelNoteBtn_Action() {}
void Varolune::FaveBackBtn_Action() {}
