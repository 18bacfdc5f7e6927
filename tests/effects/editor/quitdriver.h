#pragma once
// Quit as the program runs it: the program's own loop runs, and a main
// window ends it when it closes, after the windows that ask before Quit have
// closed. A loop that never ends (a window spinning in a wait of its own
// after Quit) ends the test process with a message instead of hanging it.
#include "app/quitcommand.h"
#include "platform/quit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace TestUtils {

// Closing it ends the program, as closing the main window does.
class QuitMainWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!VaroGlobals::CloseWindowsThatAsk()) {
            event->ignore();
            return;
        }
        event->accept();
        Platform::RequestQuit(0);
    }
};

// Runs the program's loop, `start` first in it, until Quit ends it.
inline void RunProgramLoop(const std::function<void()>& start, int boundMs = 60000)
{
    std::atomic<bool> ended{false};
    std::thread watchdog([&ended, boundMs] {
        QElapsedTimer clock;
        clock.start();
        while (!ended.load() && clock.elapsed() < boundMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended.load()) {
            std::fprintf(stderr, "FAIL: the program's loop did not end within %d ms\n", boundMs);
            std::fflush(stderr);
            std::abort();
        }
    });
    QTimer::singleShot(0, qApp, start);
    QApplication::exec();
    ended = true;
    watchdog.join();
    Platform::ResetQuitRequest();
}

// A close of the shown window through its platform window, as the close box
// asks it, though not marked as coming from the window system (so the window
// takes it for Quit's, the only close the program asks itself). True when it
// closed. The close box itself, on an X server: TestUtils::SendCloseBox.
inline bool CloseBox(QWidget* window)
{
    return window->windowHandle()->close();
}

} // namespace TestUtils
