/*
 * Installs the cache's one failure reporter: caution failures become a warning alert with their
 * explanation, the others a beep and a plain message box.
 */
#include "browser/thumbs/thumbcachealerts.h"

#include "app/varoalerts.h"
#include "browser/thumbs/thumbcache.h"
#include "platform/alerts.h"

namespace ThumbCacheAlerts {

void Install()
{
    VaroThumbCache::SetReporter([](const VaroThumbCache::Failure& f) {
        if (f.caution) {
            VaroGlobals::AlertWarning(f.message, f.explanation);
        } else {
            Platform::Beep();
            Platform::ShowMessage(f.message);
        }
    });
}

void InstallIfNone()
{
    // A reporter already installed, such as start-up's, is kept rather than replaced.
    if (!VaroThumbCache::HasReporter())
        Install();
}

} // namespace ThumbCacheAlerts
