#pragma once
// Reads what another program offers on the clipboard, in one format, off the
// GUI thread. Qt's own clipboard lives on the GUI thread and holds it while
// the bytes come (half a second for a 100 MB picture); this reader has a
// connection of its own to the X server, so a worker can wait for them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

struct xcb_connection_t;

class ClipboardFetch {
public:
    // Whether the program's windows are on an X server that this reader can
    // reach; otherwise the bytes can only be had through Qt's clipboard.
    static bool Available();

    // The name of the X server the program's windows are on, as Qt opened it
    // (from -display, else DISPLAY as it was then); empty when they are on
    // none. The clipboard's own connections go there, whatever DISPLAY says
    // now. Asked first on the GUI thread.
    static QByteArray DisplayName();

    enum class Result { Ok, NotOffered, TooLarge, Failed };

    // Any thread. The bytes of `mimeType` on the clipboard of the program's
    // X server. Gives up when the owner is silent for `silentMs`,
    // when more than `maxBytes` come (TooLarge), or when `cancel` is set.
    static Result Read(const QString& mimeType, QByteArray* bytes, qint64 maxBytes, int silentMs = 5000,
                       const std::atomic<bool>* cancel = nullptr);

    // Any thread. The types the clipboard's owner offers, in its order of
    // preference. Asked here rather than through Qt's clipboard, which asks on
    // the GUI thread and waits there for an owner that may be slow to answer.
    static Result Formats(QStringList* formats, int silentMs = 5000, const std::atomic<bool>* cancel = nullptr);

private:
    static Result ReadOn(xcb_connection_t* c, int screenNumber, const QByteArray& mimeType, QByteArray* bytes,
                         qint64 maxBytes, int silentMs, const std::atomic<bool>* cancel);
};
