// Window methods that other areas of the program fill in. Each group below
// moves to its area's own file when that area is built; until then the
// methods do nothing visible.
#include "mainwindow/varolune.h"

// ---- Media viewing and playback -------------------------------------------------
void Varolune::ShowFileProps(const QString&, const QString&, const QString&) {}
void Varolune::ActionsZoom(const QString&) {}
void Varolune::ActionsRotate(const QString&) {}
void Varolune::ActionSlideShow() {}
void Varolune::ActionScaleFit() {}
void Varolune::ActionImgEffects() {}
void Varolune::SaveCurrentImage() {}
void Varolune::PrintShownMedia() {}
void Varolune::CopyShownMedia() {}
void Varolune::SShowTimer_Action() {}
void Varolune::EQTimer_Action() {}
void Varolune::MediaPlayer_Play() { IsMoviePlaying = true; }
void Varolune::MediaPlayer_Stop() { IsMoviePlaying = false; }
void Varolune::PlayEndBtn_Action() {}
void Varolune::PlaySkipBtn_Action() {}
void Varolune::PlayControlBtn_Action() {}
void Varolune::PlayRewindBtn_Action() {}
void Varolune::PlayBeginBtn_Action() {}
void Varolune::PlayPrefsBtn_Action() {}
void Varolune::PlaySlider_MouseUp(int, int) {}
