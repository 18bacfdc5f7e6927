#pragma once
// Whether the GStreamer elements that playback needs are installed. Start-up
// shows its notice window when any is missing.
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

class QObject;

namespace Platform {

// The element factories playback relies on, in the order they are tested.
QStringList RequiredMediaElements();

// The required elements that cannot be found (empty when all are present).
// Sets GStreamer up first when nobody has yet; on a first start that builds
// the plug-in registry, which takes half a second or more, so the window's
// thread asks through CheckMediaElements instead.
QStringList MissingMediaElements();

// Begins GStreamer's set-up on a thread of its own, so that the registry is
// being built while the rest of start-up runs. Later calls do nothing. The
// plug-in scanners that the set-up starts end when its thread does, with
// the program at the latest (through varolune-plugin-scanner beside the
// program).
void StartMediaSetUp();

// Whether GStreamer is set up and usable, for whoever is about to use it:
// starts the set-up when nobody has, and waits for it at most the start-up's
// patience (a worker thread's wait, never the window's). A set-up given up
// on, by start-up or by an earlier wait, answers false at once from then on,
// unless it has finished meanwhile.
bool MediaSystemReady();
// Start-up waited its patience out: whatever uses the media system later
// fails at once instead of waiting for a set-up that may never end.
void GiveUpMediaSetUp();
// The environment the program was started with, for every program it
// starts: what the set-up puts in for GStreamer's scanner, while the set-up
// runs, is left out.
QProcessEnvironment StartingEnvironment();
// The same as "NAME=value" entries, byte for byte (a value need not be
// text in any encoding).
QList<QByteArray> StartingEnvironBytes();
// Ends GStreamer's plug-in scanners, helper processes of this one, while
// a set-up has not finished: one held by a plug-in that never returns would
// stay for good after the program. Runs by itself when a process ends during
// the set-up, which then ends at once, without its libraries' finalisers.
void EndMediaSetUp();

// MissingMediaElements on a worker thread; `done` is called with its answer
// on `context`'s thread, which must outlive the check.
void CheckMediaElements(QObject* context, std::function<void(const QStringList& missing)> done);

// How long start-up waits for that answer before it goes on without the
// notice: a set-up that never ends (a plug-in that hangs the registry's
// scanner) must not keep the program from starting. Tests shorten it.
int MediaCheckPatienceMs();
void SetMediaCheckPatience(int ms);

// Tests stand in for the GStreamer registry: the hook answers whether one
// element is present. An empty hook asks GStreamer again. A check already
// under way keeps the hook it started with; the hook may be called on a
// worker thread.
using MediaElementHook = std::function<bool(const QString& element)>;
void SetMediaElementHook(MediaElementHook hook);

} // namespace Platform
