// Reading another program's clipboard on a worker, through a connection of
// the reader's own: the window's thread runs no events meanwhile, so nothing
// of the transfer may wait for it.
#include "testutils/testmain.h"

#include "platform/clipboardfetch.h"
#include "testutils/otherclipboardowner.h"
#include "testutils/privatexserver.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <future>

namespace {

QByteArray Noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator rng{quint32(size)};
    for (char& b : bytes)
        b = char(rng.generate());
    return bytes;
}

// Runs `read` on a thread of its own while this thread waits for it without
// running events; the cap is generous, so that a transfer that needs this
// thread fails the test instead of hanging it.
template <typename Read>
ClipboardFetch::Result OffThisThread(Read read)
{
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        qFatal("a clipboard read did not end");
    return done.get();
}

} // namespace

class TestClipboardFetch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!TestUtils::OnPrivateXServer())
            QSKIP("needs an X server of its own (Xvfb)");
    }

    void readsWhatAnotherProgramOffers_data()
    {
        QTest::addColumn<bool>("xclip");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("result");
        const qint64 gb = qint64(1) << 30;
        const int ok = int(ClipboardFetch::Result::Ok);
        QTest::newRow("whole") << false << 4000 << "image/png" << gb << ok;
        QTest::newRow("in pieces") << false << 3000000 << "image/png" << gb << ok;
        QTest::newRow("xclip, in pieces") << true << 5000000 << "image/png" << gb << ok;
        QTest::newRow("type not offered") << false << 4000 << "image/jpeg" << gb
                                          << int(ClipboardFetch::Result::NotOffered);
        QTest::newRow("too large, in pieces") << false << 3000000 << "image/png" << qint64(1000000)
                                              << int(ClipboardFetch::Result::TooLarge);
        QTest::newRow("too large, whole") << false << 200000 << "image/png" << qint64(100000)
                                          << int(ClipboardFetch::Result::TooLarge);
    }
    void readsWhatAnotherProgramOffers()
    {
        QFETCH(bool, xclip);
        QFETCH(int, size);
        QFETCH(QString, asked);
        QFETCH(qint64, limit);
        QFETCH(int, result);
        const QByteArray offered = Noise(size);
        std::unique_ptr<OtherClipboardOwner> owner;
        QProcess other;
        QTemporaryDir dir;
        if (xclip) {
            const QString file = dir.filePath(QStringLiteral("offered"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(offered);
            out.close();
            // -quiet keeps it in the foreground, serving until it loses the
            // clipboard or is ended.
            other.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("image/png"), QStringLiteral("-i"), file});
            if (!other.waitForStarted())
                QSKIP("xclip is not installed");
            QStringList formats;
            QTRY_VERIFY_WITH_TIMEOUT(ClipboardFetch::Formats(&formats, 1000) == ClipboardFetch::Result::Ok
                                         && formats.contains(QStringLiteral("image/png")),
                                     10000);
        } else {
            owner = std::make_unique<OtherClipboardOwner>("image/png", offered);
            QVERIFY(owner->Owns());
        }
        QByteArray bytes;
        const ClipboardFetch::Result read = OffThisThread([&] { return ClipboardFetch::Read(asked, &bytes, limit); });
        QCOMPARE(int(read), result);
        if (read == ClipboardFetch::Result::Ok)
            QVERIFY(bytes == offered);
        else
            QVERIFY(bytes.isEmpty());
        if (xclip) {
            other.kill();
            other.waitForFinished();
        }
    }

    // The owner's list of types, asked off this thread too; a wait for an
    // owner that does not answer ends when cancelled or when it is silent
    // too long, and nobody owning the clipboard is said at once.
    void typesAreAskedOffTheWindowsThread()
    {
        {
            OtherClipboardOwner owner("image/png", Noise(100));
            QStringList formats;
            QCOMPARE(OffThisThread([&] { return ClipboardFetch::Formats(&formats); }), ClipboardFetch::Result::Ok);
            QCOMPARE(formats, (QStringList{QStringLiteral("TARGETS"), QStringLiteral("image/png")}));

            owner.HoldTypes();
            std::atomic<bool> cancel{false};
            auto asking = std::async(std::launch::async, [&] { return ClipboardFetch::Formats(&formats, 60000, &cancel); });
            QTRY_COMPARE_WITH_TIMEOUT(owner.TypeRequests(), 2, 10000);
            cancel.store(true);
            QCOMPARE(asking.get(), ClipboardFetch::Result::Failed);
            QCOMPARE(OffThisThread([&] { return ClipboardFetch::Formats(&formats, 300); }),
                     ClipboardFetch::Result::Failed);
            QVERIFY(formats.isEmpty());
        }
        // The owner went with its connection.
        QStringList formats;
        QCOMPARE(OffThisThread([&] { return ClipboardFetch::Formats(&formats); }), ClipboardFetch::Result::NotOffered);
    }
};

VARO_TEST_X11_MAIN(TestClipboardFetch)
#include "test_clipboardfetch.moc"
