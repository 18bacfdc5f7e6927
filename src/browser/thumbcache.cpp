/*
 * Both start-up functions take the cache file name and do nothing with it.
 */
#include "browser/thumbcache.h"

namespace VaroThumbCache {

void OpenDB(const QString& file) { Q_UNUSED(file); }
void CreateDB(const QString& file) { Q_UNUSED(file); }

} // namespace VaroThumbCache
