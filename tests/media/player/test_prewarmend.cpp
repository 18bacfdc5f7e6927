// The plug-ins' warm-up and the end of the process: a program that ends
// while the warm-up maps a plug-in's library waits for that one and loads
// no other; the libraries' finalisers never run beside a load.
#include "testutils/testmain.h"

#include <QProcess>
#include <QtTest>

class TestPrewarmEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endDuringALoad_data()
    {
        QTest::addColumn<QString>("factory");
        QTest::addColumn<int>("holdMs");
        QTest::newRow("first, slow") << QStringLiteral("filesrc") << 400;
        // libav's library brings libgomp, which aborts when set up twice.
        QTest::newRow("libav, as it comes") << QStringLiteral("avdec_h264") << 0;
    }

    void endDuringALoad()
    {
        QFETCH(QString, factory);
        QFETCH(int, holdMs);
        for (int run = 0; run < 3; ++run) {
            QProcess program;
            program.start(QStringLiteral(PREWARM_EXIT), {factory, QString::number(holdMs)});
            QVERIFY(program.waitForFinished(150000));
            const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(
                QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            // The load it ended during is the last, finished before the end.
            QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1Char('|'))));
            QCOMPARE(lines.last(), QStringLiteral("finalisers"));
            const qsizetype ended = lines.indexOf(QStringLiteral("load ") + factory);
            QVERIFY2(ended >= 0, qPrintable(lines.join(QLatin1Char('|'))));
            const QStringList after = lines.mid(ended + 1, lines.size() - ended - 2);
            QCOMPARE(after, QStringList{QStringLiteral("held")});
        }
    }
};

VARO_TEST_MAIN(TestPrewarmEnd)
#include "test_prewarmend.moc"
