#pragma once
// Shows the thumbnail cache's failures to the user: plain message boxes, each
// after a beep, for the database; the caution alert for a cache folder that
// cannot be made. The one reporter of the cache.
namespace ThumbCacheAlerts {

// Start-up calls Install before it opens the cache. The thumbnail lists call
// InstallIfNone, so failures are shown even when start-up did not.
void Install();
void InstallIfNone();

} // namespace ThumbCacheAlerts
