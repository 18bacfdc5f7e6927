#pragma once
// How one routine call is run: who hears of its progress, how it is told to
// stop, and on how many threads it may work. Every routine of
// imageeffects.h takes one of these last; the default runs on all cores,
// reports nothing and is never cancelled.
#include <QtGlobal>
#include <atomic>
#include <memory>

// The progress interface of the routines. A routine that is given a receiver
// calls OnProgress any number of times before it returns, always on the
// thread that called the routine, with current rising from 0 to total.
class IProgressHandler {
public:
    virtual ~IProgressHandler() = default;
    virtual void OnProgress(qint32 current, qint32 total) = 0;
};

// A flag shared by its copies: the editor keeps one copy, hands another to a
// render, and cancels it from any thread when a newer value makes that render
// useless. A routine checks it between bands of rows and, once it is set,
// stops and returns a null QImage.
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void Cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

struct EffectRun {
    // Told of the rows done; only Twirl and SurfaceWave report. May be null.
    IProgressHandler* progress = nullptr;
    CancelToken cancel;
    // 0: the routines' pool's width and the caller; 1: the calling thread alone. The
    // result is the same for every value.
    int threads = 0;
};
