// Window methods that other areas of the program fill in. Each group below
// moves to its area's own file when that area is built; until then the
// methods do nothing visible.
#include "mainwindow/varolune.h"

#include "browser/thumbs/rowcolorlist.h"

// ---- Media viewing and playback -------------------------------------------------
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
// Until the player is built, a sound or a movie leaves the player page empty.
void Varolune::PlayAudioFile(const QString&, const QString&) { m_c.FilePropsList->DeleteAllRows(); }
void Varolune::PlayVideoFile(const QString&, const QString&, bool) { m_c.FilePropsList->DeleteAllRows(); }
double Varolune::GetPlayerPosition() { return 0; }

