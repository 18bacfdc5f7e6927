// Version texts compared part by part, and what the update window makes of
// a served answer: newer, latest or a failed check.
#include "testutils/testmain.h"

#include "settings/updateverdict.h"
#include "settings/versiontext.h"

using UpdateVerdict::Kind;
// Registers Kind with the meta-type system so it can be a QTest data column and be read with
// QFETCH.
Q_DECLARE_METATYPE(UpdateVerdict::Kind)

class TestUpdateVerdict : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Kind>("kind");
        // Each row gives a name, the local version, the HTTP status, the body, and the kind Judge
        // must return.
        auto row = [](const char* name, const char* local, int status, const QByteArray& body, Kind kind) {
            QTest::newRow(name) << QString::fromLatin1(local) << status << body << kind;
        };
        // Against this build's "4.5".
        row("same version", "4.5", 200, "4.5", Kind::Latest);
        row("next minor", "4.5", 200, "4.6", Kind::Newer);
        row("line break after it", "4.5", 200, "4.6\r\n", Kind::Newer);
        row("older", "4.5", 200, "4.4", Kind::Latest);
        // A marker ranks a version below its plain release, so 4.5b2 is not newer than 4.5.
        row("beta of this version", "4.5", 200, "4.5b2", Kind::Latest);
        row("preview of the next", "4.5", 200, "4.6pr1", Kind::Newer);
        row("alpha of the next major", "4.5", 200, "5.0a1", Kind::Newer);
        // Parts compare as numbers, not text: 10 is greater than 9, though "10" sorts before "9".
        row("4.10 is after 4.9", "4.5", 200, "4.10", Kind::Newer);
        row("4.50000001 is part 50000001", "4.5", 200, "4.50000001", Kind::Newer);
        row("a third part", "4.5", 200, "4.5.1", Kind::Newer);
        // A trailing zero part and leading zeros change nothing, so 4.5.0 and 4.05 both equal 4.5.
        row("a zero third part", "4.5", 200, "4.5.0", Kind::Latest);
        row("leading zeros", "4.5", 200, "4.05", Kind::Latest);
        // A part too long for a 64-bit integer still compares, here as greater than 5.
        row("a part beyond 64 bits", "4.5", 200, "4.123456789012345678901234567890", Kind::Newer);
        row("older major, long minor", "4.5", 200, "3.99999999999999999999", Kind::Latest);
        // Builds that carry a marker themselves.
        row("later beta", "4.6b1", 200, "4.6b2", Kind::Newer);
        row("same beta", "4.6b1", 200, "4.6b1", Kind::Latest);
        row("alpha under a beta", "4.6b1", 200, "4.6a5", Kind::Latest);
        row("preview over an alpha", "4.6a3", 200, "4.6pr1", Kind::Newer);
        // From these rows, markers rank a below pr below b, and all of them below no marker.
        row("beta over a preview", "4.6pr2", 200, "4.6b1", Kind::Newer);
        row("alpha under a preview", "4.6pr2", 200, "4.6a9", Kind::Latest);
        row("greater number, markers aside", "4.6pr2", 200, "4.7a1", Kind::Newer);
        row("release over its beta", "4.6b1", 200, "4.6", Kind::Newer);
        row("4.10 over 4.9", "4.9", 200, "4.10", Kind::Newer);
        // Failed checks: nothing is said about versions.
        row("404 page", "4.5", 404, "<html><body>Not Found</body></html>", Kind::Failed);
        row("server error with a version", "4.5", 500, "4.6", Kind::Failed);
        row("redirect status", "4.5", 301, "4.6", Kind::Failed);
        // With status 200 the body must be one version line. Empty, blank, markup, two markers, an
        // empty part, an upper-case marker, a sign or a second line all fail.
        row("empty body", "4.5", 200, "", Kind::Failed);
        row("blank body", "4.5", 200, " \n", Kind::Failed);
        row("html page", "4.5", 200, "<html>4.6</html>", Kind::Failed);
        // The explicit length keeps the embedded zero byte; built from the bare literal, the array
        // would stop there.
        row("garbage", "4.5", 200, QByteArray("\x00\xff\xfe junk", 8), Kind::Failed);
        row("two markers", "4.5", 200, "4.6ab1", Kind::Failed);
        row("empty part", "4.5", 200, "4..6", Kind::Failed);
        row("upper-case marker", "4.5", 200, "4.6B2", Kind::Failed);
        row("sign", "4.5", 200, "+4.6", Kind::Failed);
        row("two lines", "4.5", 200, "4.6\n4.7", Kind::Failed);
    }

    void verdicts()
    {
        QFETCH(QString, local);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Kind, kind);
        QCOMPARE(UpdateVerdict::Judge(status, body, local).kind, kind);
    }

    void statusLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("newer, whole text") << QByteArray("4.6pr1\n") << 200
                                           << "A newer version is available: 4.6pr1\n";
        // Leading line breaks and blank lines are skipped, and the rest of the body goes into the
        // line unchanged, trailing newline included.
        QTest::newRow("leading line breaks") << QByteArray("\r\n\n  \n4.6\n") << 200
                                             << "A newer version is available: 4.6\n";
        // Blanks before the version on its own line are kept, so two spaces follow the colon's
        // space.
        QTest::newRow("leading blanks on its line") << QByteArray("\n  4.6") << 200
                                                    << "A newer version is available:   4.6";
        QTest::newRow("latest") << QByteArray("4.5") << 200 << "You have the latest version (4.5)";
        QTest::newRow("failed") << QByteArray("<b>4.6</b>") << 200
                                << "Are you using the latest version of Varolune?";
    }

    // The local version comes from the build, and the latest-version line
    // names the same number.
    void statusLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, line);
        QCOMPARE(UpdateVerdict::StatusText(UpdateVerdict::Judge(status, body)), line);
    }

    void versionsCompareAsTheirParts()
    {
        const auto a = VersionText::Parse(QStringLiteral("4.10"));
        const auto b = VersionText::Parse(QStringLiteral("4.9"));
        QVERIFY(a && b);
        // Parts are kept as text, yet Compare ranks 4.10 above 4.9.
        QCOMPARE(a->parts, (QStringList{"4", "10"}));
        QVERIFY(VersionText::Compare(*a, *b) > 0);
        QVERIFY(VersionText::Compare(*b, *a) < 0);
        // Compare returns 0 when versions are written differently but have the same parts in
        // value.
        QCOMPARE(VersionText::Compare(*a, *VersionText::Parse(QStringLiteral("4.010.0"))), 0);
    }
};

VARO_TEST_GUILESS_MAIN(TestUpdateVerdict)
#include "test_updateverdict.moc"
