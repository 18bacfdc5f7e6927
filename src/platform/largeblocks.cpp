#include "platform/largeblocks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Platform {

void KeepLargeBlocksApart()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes)); });
#endif
}

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void ReturnFreeMemorySoon(int quietMs)
{
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static std::condition_variable moved;
    static Clock::time_point due;
    static bool waiting = false;
    std::lock_guard<std::mutex> hold(lock);
    due = Clock::now() + std::chrono::milliseconds(quietMs);
    moved.notify_all();
    if (waiting)
        return;
    waiting = true;
    std::thread([] {
        std::unique_lock<std::mutex> hold(lock);
        while (moved.wait_until(hold, due) == std::cv_status::no_timeout || Clock::now() < due) {
        }
        waiting = false;
        hold.unlock();
        ReturnFreeMemory();
    }).detach();
}

} // namespace Platform
