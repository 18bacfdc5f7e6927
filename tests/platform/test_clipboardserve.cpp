// Other programs pasting a picture this program copied, on an X server of
// the test's own: they get the PNG byte for byte, in one write or in pieces,
// several at once, while the window's thread runs no events at all once
// their requests have reached it.
#include "platform/clipboardfetch.h"
#include "platform/clipboardserve.h"
#include "platform/pictureclipboard.h"
#include "testutils/otherclipboardowner.h"
#include "testutils/privatexserver.h"
#include "testutils/testmain.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <cstring>
#include <functional>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Noise, so that its PNG does not shrink: 2500x2400 makes 18 MB, more than
// Qt's clipboard sends in one write.
QImage Noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(size.width() * 7 + size.height());
    for (int y = 0; y < image.height(); ++y)
        rng.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    return image;
}

// Counts the requests that reach the window's thread. Installed after the
// program's own filter, so it sees each request before anyone answers it.
class RequestsSeen : public QAbstractNativeEventFilter {
public:
    int count = 0;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t"
            && (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_SELECTION_REQUEST)
            ++count;
        return false;
    }
};

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

struct Pasted {
    ClipboardFetch::Result result = ClipboardFetch::Result::Failed;
    QByteArray bytes;
};

// A program that asks for the PNG, sees the answer begin, and then reads
// nothing until it hangs up, which takes its window with it.
class StalledRequestor {
public:
    StalledRequestor() : m_c(xcb_connect(nullptr, nullptr), xcb_disconnect) {}

    void Ask()
    {
        xcb_connection_t* c = m_c.get();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_convert_selection(c, window, Atom("CLIPBOARD"), Atom("image/png"), Atom("STALLED"), XCB_CURRENT_TIME);
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool notified = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            if (notified)
                m_property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
            std::free(event);
            if (notified)
                break;
        }
    }

    bool Answered() const { return m_property != XCB_ATOM_NONE; }

private:
    xcb_atom_t Atom(const char* name) { return InternAtom(m_c.get(), name); }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_c;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

// A program that asks for the PNG, alone or with the list of types at once
// (MULTIPLE), each into a property of its own; the PNG comes whole or in
// pieces. It hears nothing for 20 s before it gives up.
struct MultiplePaste {
    bool answered = false;
    bool pngGiven = false;
    QStringList types;
    QByteArray png;
};

class MultipleRequestor {
public:
    MultipleRequestor() : m_c(xcb_connect(nullptr, nullptr), xcb_disconnect) {}

    // The PNG and the list of types at once (MULTIPLE), or the PNG alone.
    MultiplePaste Ask(bool multiple = true)
    {
        MultiplePaste pasted;
        xcb_connection_t* c = m_c.get();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
        const xcb_atom_t list = Atom("LIST"), typesAt = Atom("TYPES"), pngAt = Atom("PNG");
        const xcb_atom_t pairs[] = {Atom("TARGETS"), typesAt, Atom("image/png"), pngAt};
        const xcb_atom_t answerIn = multiple ? list : pngAt;
        if (multiple)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, list, Atom("ATOM_PAIR"), 32, 4, pairs);
        xcb_convert_selection(c, m_window, Atom("CLIPBOARD"), multiple ? Atom("MULTIPLE") : pairs[2], answerIn,
                              XCB_CURRENT_TIME);
        xcb_flush(c);
        Event notified = WaitFor([this](xcb_generic_event_t* e) {
            return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == m_window;
        });
        if (!notified || reinterpret_cast<xcb_selection_notify_event_t*>(notified.get())->property != answerIn)
            return pasted;
        pasted.answered = true;
        pasted.pngGiven = true;
        if (multiple) {
            const QByteArray answeredPairs = Take(list, nullptr);
            const auto* given = reinterpret_cast<const xcb_atom_t*>(answeredPairs.constData());
            if (answeredPairs.size() != 16 || given[1] != typesAt)
                return pasted;
            const QByteArray types = Take(typesAt, nullptr);
            for (int i = 0; i < types.size() / 4; ++i)
                pasted.types << Name(reinterpret_cast<const xcb_atom_t*>(types.constData())[i]);
            pasted.pngGiven = given[3] == pngAt;
            if (!pasted.pngGiven)
                return pasted;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        pasted.png = Take(pngAt, &type);
        if (type != Atom("INCR"))
            return pasted;
        // In pieces: each a new value of the property, an empty one ends.
        pasted.png.clear();
        for (;;) {
            if (!WaitFor([this, pngAt](xcb_generic_event_t* e) {
                    const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == m_window
                        && p->atom == pngAt && p->state == XCB_PROPERTY_NEW_VALUE;
                })) {
                pasted.png.clear();
                return pasted;
            }
            const QByteArray piece = Take(pngAt, &type);
            if (type == XCB_ATOM_NONE)
                continue;
            if (piece.isEmpty())
                return pasted;
            pasted.png += piece;
        }
    }

private:
    using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

    template <typename Wanted>
    Event WaitFor(Wanted wanted)
    {
        QElapsedTimer silent;
        silent.start();
        while (silent.elapsed() < 20000 && !xcb_connection_has_error(m_c.get())) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_c.get())) {
                Event event(raw, std::free);
                if (wanted(event.get()))
                    return event;
            }
            pollfd fd{xcb_get_file_descriptor(m_c.get()), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return Event(nullptr, std::free);
    }

    // The property's value, deleted once read (which asks for the next piece).
    QByteArray Take(xcb_atom_t property, xcb_atom_t* type)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_c.get(), xcb_get_property(m_c.get(), 1, m_window, property,
                                                               XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr),
            std::free);
        xcb_flush(m_c.get());
        if (type)
            *type = reply ? reply->type : XCB_ATOM_NONE;
        if (!reply)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    xcb_atom_t Atom(const char* name) { return InternAtom(m_c.get(), name); }

    QString Name(xcb_atom_t atom)
    {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(m_c.get(), xcb_get_atom_name(m_c.get(), atom), nullptr), std::free);
        return reply ? QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                           xcb_get_atom_name_name_length(reply.get()))
                     : QString();
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_c;
    xcb_window_t m_window = 0;
};

void WaitForPng()
{
    QVERIFY(PictureClipboard::Pool().waitForDone(60000));
    QCoreApplication::processEvents();
    QVERIFY(!PictureClipboard::OfferedPng().isEmpty());
}

} // namespace

class TestClipboardServe : public QObject {
    Q_OBJECT

    RequestsSeen m_seen;

    // Other programs run `program` at once, each on a thread of its own. The
    // window's events run only until their requests have reached it; then
    // `meanwhile` runs and the window's thread waits for them, running
    // nothing.
    void WithWindowHeld(int programs, const std::function<void(int)>& program,
                        const std::function<void()>& meanwhile = {})
    {
        std::vector<std::thread> others;
        const int before = m_seen.count;
        for (int i = 0; i < programs; ++i)
            others.emplace_back(program, i);
        while (m_seen.count < before + programs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (meanwhile)
            meanwhile();
        for (std::thread& other : others)
            other.join();
    }

    // Other programs paste the PNG; a reader hears nothing for 20 s before
    // it gives up.
    std::vector<Pasted> PasteWithWindowHeld(int programs, const std::function<void()>& meanwhile = {})
    {
        std::vector<Pasted> pasted(programs);
        WithWindowHeld(programs, [&pasted](int i) {
            Pasted& p = pasted[i];
            p.result = ClipboardFetch::Read(QStringLiteral("image/png"), &p.bytes, qint64(1) << 30, 20000);
        }, meanwhile);
        return pasted;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!TestUtils::OnPrivateXServer())
            QSKIP("No X server of the test's own could be started");
        // The first copy starts the program's answering; the counter goes
        // after it.
        PictureClipboard::Publish(Noise({4, 4}));
        WaitForPng();
        qApp->installNativeEventFilter(&m_seen);
    }

    void cleanup()
    {
        QTRY_COMPARE(ClipboardServe::InFlight(), 0);
    }

    void pastedWhileWindowWaits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("programs");
        QTest::newRow("small picture, one write") << QSize(40, 30) << 1;
        QTest::newRow("large picture, in pieces") << QSize(2500, 2400) << 1;
        QTest::newRow("large picture, three programs at once") << QSize(2500, 2400) << 3;
    }

    void pastedWhileWindowWaits()
    {
        QFETCH(QSize, size);
        QFETCH(int, programs);
        const QImage picture = Noise(size);
        PictureClipboard::Publish(picture);
        WaitForPng();
        const QByteArray png = PictureClipboard::OfferedPng();
        for (const Pasted& p : PasteWithWindowHeld(programs)) {
            QCOMPARE(p.result, ClipboardFetch::Result::Ok);
            QCOMPARE(p.bytes.size(), png.size());
            QVERIFY(p.bytes == png);
        }
        if (size.width() < 100)
            QCOMPARE(QImage::fromData(png).convertToFormat(QImage::Format_RGB32), picture);
    }

    // A program asking for the list of types and the PNG at once (MULTIPLE)
    // gets both from the workers, as a program asking for the PNG alone does.
    void multipleRequestWhileWindowWaits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small picture, one write") << QSize(40, 30);
        QTest::newRow("large picture, in pieces") << QSize(2500, 2400);
    }
    void multipleRequestWhileWindowWaits()
    {
        QFETCH(QSize, size);
        const QImage picture = Noise(size);
        PictureClipboard::Publish(picture);
        WaitForPng();
        const QByteArray png = PictureClipboard::OfferedPng();
        MultiplePaste pasted;
        WithWindowHeld(1, [&pasted](int) { pasted = MultipleRequestor().Ask(); });
        QVERIFY(pasted.answered);
        QVERIFY(pasted.types.contains(QStringLiteral("image/png")));
        QVERIFY(pasted.types.contains(QStringLiteral("TARGETS")));
        QVERIFY(pasted.pngGiven);
        QCOMPARE(pasted.png.size(), png.size());
        QVERIFY(pasted.png == png);
    }

    // A copy made while another program takes the one before: that program
    // gets the whole earlier PNG, and the next one the new copy.
    void newerCopyDuringTransfer()
    {
        PictureClipboard::Publish(Noise({2500, 2400}));
        WaitForPng();
        const QByteArray earlier = PictureClipboard::OfferedPng();
        const QImage newer = Noise({60, 40});
        const std::vector<Pasted> first = PasteWithWindowHeld(1, [&] { PictureClipboard::Publish(newer); });
        QCOMPARE(first[0].result, ClipboardFetch::Result::Ok);
        QCOMPARE(first[0].bytes.size(), earlier.size());
        QVERIFY(first[0].bytes == earlier);

        WaitForPng();
        const std::vector<Pasted> second = PasteWithWindowHeld(1);
        QCOMPARE(second[0].result, ClipboardFetch::Result::Ok);
        QCOMPARE(QImage::fromData(second[0].bytes).convertToFormat(QImage::Format_RGB32), newer);
    }

    // Programs that ask and then read nothing hold a transfer each until
    // they go; beyond eight at once a request is refused, not left waiting.
    void stalledProgramsRefuseOthersUntilTheyGo()
    {
        PictureClipboard::Publish(Noise({600, 400}));
        WaitForPng();
        const QByteArray png = PictureClipboard::OfferedPng();
        constexpr int kStalled = 8;
        std::vector<StalledRequestor> stalled(kStalled);
        WithWindowHeld(kStalled, [&stalled](int i) { stalled[i].Ask(); });
        for (const StalledRequestor& s : stalled)
            QVERIFY(s.Answered());
        QCOMPARE(ClipboardServe::InFlight(), kStalled);
        QCOMPARE(PasteWithWindowHeld(1)[0].result, ClipboardFetch::Result::NotOffered);

        stalled.clear();
        QTRY_COMPARE_WITH_TIMEOUT(ClipboardServe::InFlight(), 0, 20000);
        const std::vector<Pasted> pasted = PasteWithWindowHeld(1);
        QCOMPARE(pasted[0].result, ClipboardFetch::Result::Ok);
        QVERIFY(pasted[0].bytes == png);
    }

    // A copy whose picture is still being made refuses a PNG (rather than
    // give an empty one); once made, it gives it.
    void copyWithoutPngRefused()
    {
        const quint64 copy = PictureClipboard::Claim();
        QCOMPARE(PasteWithWindowHeld(1)[0].result, ClipboardFetch::Result::NotOffered);

        const QImage picture = Noise({50, 20});
        PictureClipboard::Fill(copy, picture);
        WaitForPng();
        const std::vector<Pasted> pasted = PasteWithWindowHeld(1);
        QCOMPARE(pasted[0].result, ClipboardFetch::Result::Ok);
        QCOMPARE(QImage::fromData(pasted[0].bytes).convertToFormat(QImage::Format_RGB32), picture);
    }

    // Started on the test's own X server while DISPLAY names another (here
    // none at all): the clipboard's own connections still go to the server
    // the windows are on, both to serve a copy and to read another
    // program's. Last: once another program took the clipboard, this one's
    // later copies may not get it back on a server without a window manager.
    void workersUseTheProgramsDisplay()
    {
        const QByteArray display = qgetenv("DISPLAY");
        QCOMPARE(ClipboardFetch::DisplayName(), display);
        PictureClipboard::Publish(Noise({300, 200}));
        WaitForPng();
        const QByteArray png = PictureClipboard::OfferedPng();
        // Other programs connect now, to the test's server.
        MultipleRequestor askers[2];
        qputenv("DISPLAY", ":4242");
        MultiplePaste pasted[2];
        WithWindowHeld(2, [&pasted, &askers](int i) { pasted[i] = askers[i].Ask(i == 0); });
        qputenv("DISPLAY", display);
        for (const MultiplePaste& p : pasted) {
            QVERIFY(p.answered);
            QVERIFY(p.png == png);
        }

        OtherClipboardOwner other("image/png", QByteArray(5000, 'p'));
        QVERIFY(other.Owns());
        qputenv("DISPLAY", ":4242");
        QByteArray bytes;
        const ClipboardFetch::Result read = ClipboardFetch::Read(QStringLiteral("image/png"), &bytes,
                                                                 qint64(1) << 30, 20000);
        qputenv("DISPLAY", display);
        QCOMPARE(read, ClipboardFetch::Result::Ok);
        QCOMPARE(bytes, QByteArray(5000, 'p'));
    }
};

VARO_TEST_X11_MAIN(TestClipboardServe)
#include "test_clipboardserve.moc"
