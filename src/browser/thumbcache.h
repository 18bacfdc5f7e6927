#pragma once
// The thumbnail cache: an SQLite table of made thumbnails and a folder of
// small JPEG pictures, in the preferences folder "Varolune".
#include <QString>

namespace VaroThumbCache {

// Start-up: open an existing cache file, or create a new one. Failures are
// reported in plain message boxes and start-up goes on.
void OpenDB(const QString& file);
void CreateDB(const QString& file);

} // namespace VaroThumbCache
