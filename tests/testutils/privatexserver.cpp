#include "privatexserver.h"

#include <QByteArray>
#include <QGuiApplication>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <cstring>
#include <memory>

namespace TestUtils {
namespace {

pid_t g_server = 0;

void EndServer()
{
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

} // namespace

bool StartPrivateXServer()
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        // The server goes when the test goes, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        // Xvfb writes the display's number on fd 3 once it takes connections,
        // so nobody connects to a server that is still starting.
        if (dup2(ready[1], 3) < 0)
            _exit(1);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    QByteArray number;
    // A server that has not answered in 30 s will not.
    for (int waited = 0; waited < 30000 && !number.endsWith('\n');) {
        pollfd fd{ready[0], POLLIN, 0};
        const int n = poll(&fd, 1, 100);
        waited += 100;
        if (n <= 0)
            continue;
        char buffer[32];
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    close(ready[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return false;
    }
    g_server = child;
    std::atexit(EndServer);
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    qunsetenv("XAUTHORITY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void EndPrivateXServer() { EndServer(); }

bool OnPrivateXServer()
{
    return g_server > 0 && QGuiApplication::platformName() == QLatin1String("xcb");
}

void SendCloseBox(unsigned long window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    if (!xcb_connection_has_error(c)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window);
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The server has to have taken the message before this connection
        // hangs up: one that finds a hung-up client with requests still
        // unread drops them, and the window would never hear of its close
        // box. Checking the request waits for the server's answer.
        std::free(xcb_request_check(c, xcb_send_event_checked(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                                                         reinterpret_cast<const char*>(&message))));
    }
    xcb_disconnect(c);
}

} // namespace TestUtils
