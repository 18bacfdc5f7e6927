#pragma once
// Every thread the effects windows' work has on one medium held busy, as a
// disk or share that stopped answering holds them: an open or save of a file
// there waits until Release (or the end of the scope); work on other media
// goes on.
#include "effects/editor/picturework.h"
#include "platform/mediumqueue.h"

#include <QSemaphore>
#include <QString>
#include <memory>

namespace TestUtils {

class HeldMedium {
public:
    explicit HeldMedium(const QString& path)
        : m_release(std::make_shared<QSemaphore>())
        , m_started(std::make_shared<QSemaphore>())
    {
        for (int i = 0; i < PictureWork::kThreadsPerMedium; ++i)
            PictureWork::Queue().Run(path, [release = m_release, started = m_started] {
                started->release();
                release->tryAcquire(1, 30000);
            });
        // Work queued after this waits behind them.
        m_started->tryAcquire(PictureWork::kThreadsPerMedium, 30000);
    }
    ~HeldMedium() { Release(); }
    HeldMedium(const HeldMedium&) = delete;
    HeldMedium& operator=(const HeldMedium&) = delete;

    void Release()
    {
        if (!m_release)
            return;
        m_release->release(PictureWork::kThreadsPerMedium);
        m_release.reset();
    }

private:
    std::shared_ptr<QSemaphore> m_release;
    std::shared_ptr<QSemaphore> m_started;
};

} // namespace TestUtils
