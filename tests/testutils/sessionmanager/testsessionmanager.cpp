// A desktop session manager (XSMP) for tests, as small as it can be: it
// takes one client and does what its standard input says, one word a line,
// and tells on its standard output what the client answered.
//
//   out: "SESSION_MANAGER=<address>" once it listens, "registered" once the
//        client has registered, "interact", "interact-done <cancel>",
//        "done <success>" as the client asks and answers
//   in:  "checkpoint" or "shutdown" (a request to save, the client may ask
//        the user; after the client's answer a checkpoint is completed and a
//        shutdown cancelled, so the client goes on either way), "vanish"
//        (the session manager ends at once, as when it crashes),
//        "vanish-at-interact" (it ends when the client next asks to
//        interact, before it answers)
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
SmsConn g_client = nullptr;
IceConn g_clientIce = nullptr;
bool g_shutdown = false;
bool g_vanishAtInteract = false;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Bool AnyHost(char*) { return True; }

Status Register(SmsConn conn, SmPointer, char* previousId)
{
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    const Status status = SmsRegisterClientReply(conn, id);
    std::free(id);
    Say("registered");
    return status;
}

void InteractRequest(SmsConn conn, SmPointer, int)
{
    Say("interact");
    if (g_vanishAtInteract)
        ::_exit(0);
    SmsInteract(conn);
}

void InteractDone(SmsConn, SmPointer, Bool cancel) { Say("interact-done " + std::to_string(int(cancel))); }

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void Phase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

void SaveYourselfDone(SmsConn conn, SmPointer, Bool success)
{
    Say("done " + std::to_string(int(success)));
    if (g_shutdown)
        SmsShutdownCancelled(conn);
    else
        SmsSaveComplete(conn);
}

void CloseConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    SmsCleanUp(conn);
    g_client = nullptr;
    g_clientIce = nullptr;
    Say("closed");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    g_client = conn;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = Register;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = Phase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    *mask = ~0UL;
    return 1;
}

void Command(const std::string& word)
{
    if (word == "vanish")
        ::_exit(0);
    if (word == "vanish-at-interact") {
        g_vanishAtInteract = true;
        return;
    }
    if (!g_client || (word != "checkpoint" && word != "shutdown"))
        return;
    g_shutdown = word == "shutdown";
    SmsSaveYourself(g_client, SmSaveBoth, g_shutdown ? True : False, SmInteractStyleAny, False);
    IceFlush(g_clientIce);
}
} // namespace

int main()
{
    char error[256] = {};
    if (!SmsInitialize("varolune-tests", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char* address = IceComposeNetworkIdList(count, listeners);
    Say(std::string("SESSION_MANAGER=") + address);
    std::free(address);

    std::string input;
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        if (g_clientIce)
            fds.push_back({IceConnectionNumber(g_clientIce), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char bytes[256];
            const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n <= 0)
                return 0; // the test has gone
            input.append(bytes, size_t(n));
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                Command(input.substr(0, end));
                input.erase(0, end + 1);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!(fds[size_t(i) + 1].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[i], &status);
            if (!conn || status != IceAcceptSuccess)
                continue;
            // The connection's set-up is answered before anything else.
            while (IceConnectionStatus(conn) == IceConnectPending) {
                if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (IceConnectionStatus(conn) == IceConnectAccepted)
                g_clientIce = conn;
        }
        if (g_clientIce && fds.size() > size_t(count) + 1 && (fds.back().revents & (POLLIN | POLLHUP))) {
            if (IceProcessMessages(g_clientIce, nullptr, nullptr) != IceProcessMessagesSuccess) {
                g_clientIce = nullptr;
                g_client = nullptr;
            }
        }
    }
}
