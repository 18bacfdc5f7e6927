#pragma once
// An X server of the test's own, for the few tests that need the real X
// clipboard (other programs' requests, transfers in pieces). Started before
// the application object exists; DISPLAY and the xcb platform are set to it,
// and it ends with the test process, even when the test dies.
#include <QString>

namespace TestUtils {

// Starts a private Xvfb and points DISPLAY at it. False (and the platform
// left as it was) when no X server could be started; tests then skip.
bool StartPrivateXServer();

// Ends the private X server, as a logout without a session manager does.
void EndPrivateXServer();

// Whether the application runs on the private X server.
bool OnPrivateXServer();

// Asks the X window to close as its close box does (the window manager's
// WM_DELETE_WINDOW), from a connection of its own. It returns once the
// server has passed the message on; the application handles it in its event
// loop.
void SendCloseBox(unsigned long window);

} // namespace TestUtils

// Tests that need a real X server: the widgets run on the private one.
#define VARO_TEST_X11_MAIN(TestObject)                                      \
    int main(int argc, char* argv[])                                        \
    {                                                                       \
        QScopedPointer<QTemporaryDir> sandbox(TestUtils::PrepareSandbox()); \
        TestUtils::StartPrivateXServer();                                   \
        QApplication app(argc, argv);                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                            \
        TestObject tc;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&tc, argc, argv);                               \
    }
