#pragma once
// A busy machine made on purpose, whatever else runs on it: processors
// kept busy at a real-time priority, so that ordinary threads wait for one.
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace TestUtils {

// Processor `cpu` kept busy by a thread at a real-time priority, which no
// ordinary thread of any program can take it from, for `ms` at most (or
// until the end of the scope), but for `freeUs` microseconds in every 20 ms,
// when the ordinary threads that may run only there share it. Needs the
// right to set real-time priorities (tests run as root).
class BusyProcessor {
public:
    BusyProcessor(int cpu, int ms, int freeUs = 0)
    {
        m_spinner = std::thread([this, cpu, ms, freeUs] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            const sched_param low{1};
            if (::sched_setaffinity(0, sizeof one, &one) != 0 || ::sched_setscheduler(0, SCHED_FIFO, &low) != 0) {
                m_why = QStringLiteral("no busy processor here: a real-time priority on processor %1 failed (%2)")
                            .arg(cpu)
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
                m_spinning = -1;
                return;
            }
            m_spinning = 1;
            using Clock = std::chrono::steady_clock;
            const auto end = Clock::now() + std::chrono::milliseconds(ms);
            auto rest = Clock::now() + std::chrono::milliseconds(20);
            while (!m_stop.load(std::memory_order_relaxed) && Clock::now() < end) {
                if (freeUs > 0 && Clock::now() >= rest) {
                    std::this_thread::sleep_for(std::chrono::microseconds(freeUs));
                    rest = Clock::now() + std::chrono::milliseconds(20);
                }
            }
        });
        while (m_spinning == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyProcessor() { Stop(); }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

    bool IsBusy() const { return m_spinning > 0; }
    QString Why() const { return m_why; }
    void Stop()
    {
        m_stop = true;
        if (m_spinner.joinable())
            m_spinner.join();
    }

private:
    std::atomic<int> m_spinning{0};
    std::atomic<bool> m_stop{false};
    std::thread m_spinner;
    QString m_why;
};

// A machine too busy to give a processor to the threads the calling thread
// starts from now on, for `ms`, while the calling thread itself runs at
// once: the caller moves to one processor, kept busy as above, at a higher
// real-time priority that the threads it starts do not get.
//
//     TestUtils::ProcessorHog hog(300);
//     if (!hog.IsHogging()) QSKIP(qPrintable(hog.Why()));
//     ... work started on a thread now waits ~300 ms for a processor ...
class ProcessorHog {
public:
    explicit ProcessorHog(int ms)
    {
        if (::sched_getaffinity(0, sizeof m_affinity, &m_affinity) != 0) {
            Fail("sched_getaffinity");
            return;
        }
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &m_affinity))
            ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) {
            Fail("sched_setaffinity");
            return;
        }
        const sched_param high{2};
        if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &high) != 0) {
            Fail("a real-time priority");
            ::sched_setaffinity(0, sizeof m_affinity, &m_affinity);
            return;
        }
        m_raised = true;
        m_busy.emplace(cpu, ms);
        if (!m_busy->IsBusy())
            m_why = m_busy->Why();
    }

    ~ProcessorHog()
    {
        m_busy.reset();
        if (m_raised) {
            const sched_param normal{0};
            ::sched_setscheduler(0, SCHED_OTHER, &normal);
            ::sched_setaffinity(0, sizeof m_affinity, &m_affinity);
        }
    }
    ProcessorHog(const ProcessorHog&) = delete;
    ProcessorHog& operator=(const ProcessorHog&) = delete;

    bool IsHogging() const { return m_why.isEmpty(); }
    QString Why() const { return m_why; }

private:
    void Fail(const char* what)
    {
        m_why = QStringLiteral("no busy processor here: %1 failed (%2)")
                    .arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    }

    cpu_set_t m_affinity{};
    bool m_raised = false;
    std::optional<BusyProcessor> m_busy;
    QString m_why;
};

} // namespace TestUtils
