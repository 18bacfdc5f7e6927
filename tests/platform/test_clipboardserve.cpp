// Other programs pasting a picture this program copied, on an X server of
// the test's own: they get the PNG byte for byte, in one write or in pieces,
// several at once, while the window's thread runs no events at all once
// their requests have reached it.
#include "platform/clipboardfetch.h"
#include "platform/clipboardserve.h"
#include "platform/pictureclipboard.h"
#include "testutils/privatexserver.h"
#include "testutils/testmain.h"

#include <QAbstractNativeEventFilter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <functional>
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

struct Pasted {
    ClipboardFetch::Result result = ClipboardFetch::Result::Failed;
    QByteArray bytes;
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

    // `programs` other programs ask for the PNG at once. The window's events
    // run only until their requests have reached it; then `meanwhile` runs
    // and the window's thread waits for them, running nothing. A reader
    // hears nothing for 20 s before it gives up.
    std::vector<Pasted> PasteWithWindowHeld(int programs, const std::function<void()>& meanwhile = {})
    {
        std::vector<Pasted> pasted(programs);
        std::vector<std::thread> readers;
        const int before = m_seen.count;
        for (Pasted& p : pasted)
            readers.emplace_back([&p] {
                p.result = ClipboardFetch::Read(QStringLiteral("image/png"), &p.bytes, qint64(1) << 30, 20000);
            });
        while (m_seen.count < before + programs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (meanwhile)
            meanwhile();
        for (std::thread& reader : readers)
            reader.join();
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
};

VARO_TEST_X11_MAIN(TestClipboardServe)
#include "test_clipboardserve.moc"
