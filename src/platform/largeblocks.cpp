/*
 * Works only under glibc; elsewhere every call does nothing. ReturnFreeMemorySoon keeps one
 * detached thread waiting on a shared deadline.
 */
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
    // Setting the threshold by hand also stops glibc from raising it on its own.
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
    // Never destroyed: the waiting thread may outlive the program's statics.
    struct Pending {
        std::mutex lock;
        std::condition_variable moved;
        Clock::time_point due;
        bool waiting = false;
    };
    static Pending* const pending = new Pending;
    std::lock_guard<std::mutex> hold(pending->lock);
    // Each call moves the deadline on and wakes the waiter; calls at 0 and 1500 ms with 2000 trim
    // near 3500 ms. While a waiter exists, no second thread starts.
    pending->due = Clock::now() + std::chrono::milliseconds(quietMs);
    pending->moved.notify_all();
    if (pending->waiting)
        return;
    pending->waiting = true;
    std::thread([] {
        std::unique_lock<std::mutex> hold(pending->lock);
        // Each call moves the moment on; the memory goes once it stays put.
        while (Clock::now() < pending->due)
            pending->moved.wait_until(hold, pending->due);
        pending->waiting = false;
        // Unlocked before trimming, so a call meanwhile does not block and starts a fresh waiter.
        hold.unlock();
        ReturnFreeMemory();
    }).detach();
}

} // namespace Platform
