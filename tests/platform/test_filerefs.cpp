/*
 * Checks that a path stored as a file reference comes back unchanged, that the stored text is
 * wrapped into lines no wider than 76, that text which is not a file reference resolves to
 * nothing, and that beeps, choices and messages reach a recorder of the test's own instead of a
 * person.
 */
#include "platform/alerts.h"
#include "platform/filerefs.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QDir>

class TestFileRefs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The test runs with HOME set to a sandbox, so every home-relative path below stays inside it.
    void sandboxIsHome()
    {
        QCOMPARE(QDir::homePath(), TestUtils::SandboxHome());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/tmp/a.jpg");
        QTest::newRow("spaces and quote") << QStringLiteral("/tmp/it's a file.png");
        QTest::newRow("unicode") << QStringLiteral("/tmp/Ümlaut 写真.jpg");
        QTest::newRow("percent and hash") << QStringLiteral("/tmp/100% #1?.mp3");
        // The path is 305 characters, so its stored form must be wrapped over several lines, each
        // still at most 76 wide.
        QTest::newRow("long path") << QStringLiteral("/tmp/") + QString(300, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, path);
        const QString stored = Platform::EncodeFileRef(path);
        for (const QString& line : stored.split(QLatin1Char('\n')))
            QVERIFY(line.size() <= 76);
        QCOMPARE(Platform::DecodeFileRef(stored), path);
    }

    void base64LinesAre76Wide()
    {
        const QString text = Platform::Base64Lines(QByteArray(200, 'a'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        // 200 bytes make 268 base64 characters: three full lines of 76 and one of 40.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0].size(), 76);
        QCOMPARE(Platform::FromBase64Lines(text), QByteArray(200, 'a'));
    }

    // Neither text that is no URL nor a URL that is not a local file gives a path.
    void garbageResolvesToNothing()
    {
        QVERIFY(Platform::ResolveFileRef(QStringLiteral("not a url")).isEmpty());
        QVERIFY(Platform::ResolveFileRef(QStringLiteral("http://example.org/x")).isEmpty());
    }

    void alertHookAnswers()
    {
        // The recorder answers each choice with 1 until told otherwise.
        TestUtils::AlertRecorder recorder(1);
        const int beeps = Platform::BeepCount();
        Platform::Beep();
        QCOMPARE(Platform::BeepCount(), beeps + 1);
        // ShowChoice counts from one: the recorder's answer 1 comes back as 2, and 0 below as 1.
        QCOMPARE(Platform::ShowChoice("m", "e", "Delete", "Cancel"), 2);
        recorder.SetAnswer(0);
        QCOMPARE(Platform::ShowChoice("m", "e", "Delete", "Cancel"), 1);
        Platform::ShowMessage("hello");
        // Four calls leave three records, the message last.
        QCOMPARE(recorder.alerts.size(), 3);
        QCOMPARE(recorder.alerts.last().kind, Platform::AlertRecord::Message);
    }
};

VARO_TEST_MAIN(TestFileRefs)
#include "test_filerefs.moc"
