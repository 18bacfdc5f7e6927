#pragma once
// Whether the GStreamer elements that playback needs are installed. Start-up
// shows its notice window when any is missing.
#include <QStringList>
#include <functional>

namespace Platform {

// The element factories playback relies on, in the order they are tested.
QStringList RequiredMediaElements();

// The required elements that cannot be found (empty when all are present).
QStringList MissingMediaElements();

// Tests stand in for the GStreamer registry: the hook answers whether one
// element is present. An empty hook asks GStreamer again.
using MediaElementHook = std::function<bool(const QString& element)>;
void SetMediaElementHook(MediaElementHook hook);

} // namespace Platform
