#pragma once
// Waits until the release thread has let go of everything handed to it so
// far: no earlier picture's memory comes free later, under a memory limit or
// while a test watches what is freed. False after two minutes, which only
// a release thread that stopped ever takes.
#include "platform/releasethread.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <memory>

namespace TestUtils {

inline bool ReleaseThreadIdle()
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    struct Mark {
        std::shared_ptr<std::atomic<bool>> done;
        ~Mark() { done->store(true); }
    };
    auto mark = std::make_shared<Mark>();
    mark->done = done;
    DropOnReleaseThread(std::move(mark));
    QElapsedTimer clock;
    clock.start();
    while (!done->load() && clock.elapsed() < 120000)
        QThread::msleep(5);
    return done->load();
}

} // namespace TestUtils
