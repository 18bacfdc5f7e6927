/*
 * Ignores SIGXFSZ for the whole process, so oversize writes return EFBIG.
 */
#include "platform/filesizesignal.h"

#include <csignal>

namespace Platform {

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Platform
