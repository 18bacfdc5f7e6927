#pragma once
// Gives other programs the PNG of a picture this program copied, from a
// worker with its own connection to the X server. Qt's clipboard would
// answer on the GUI thread and write a large PNG there in pieces of up to
// 16 MB, each write holding the window until the server had taken it, and
// every later piece waiting for the window's events. Here the GUI thread only
// passes the request on, for the PNG alone or for several types at once
// (MULTIPLE); requests for anything else stay Qt's.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <cstdint>

class ClipboardServe : public QAbstractNativeEventFilter {
public:
    // GUI thread. Starts answering when the program's windows are on an X
    // server; nothing happens on other platforms or when it already does.
    static void Install();

    // Transfers to other programs running now.
    static int InFlight();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X atoms the transfers use, the same on every connection.
    struct Atoms {
        uint32_t clipboard, png, incr, multiple, targets, atomPair;
    };

private:
    explicit ClipboardServe(const Atoms& atoms);

    Atoms m_atoms;
};
