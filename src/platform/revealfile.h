#pragma once
// Showing a file in the desktop's file manager: the file manager is asked over
// D-Bus to show the item selected; when nobody answers, the file's parent
// folder is opened instead. A missing file does nothing.
#include <QString>
#include <functional>

namespace Platform {

void RevealInFileManager(const QString& path);

// Tests stand in for the D-Bus file manager: the hook gets the item's URI and
// answers whether the call was delivered. An empty hook uses the session bus.
using ShowItemsHook = std::function<bool(const QString& uri)>;
void SetShowItemsHook(ShowItemsHook hook);

} // namespace Platform
