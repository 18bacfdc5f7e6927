// Files on a share that stopped answering: a movie, a file's properties and
// a picture each hold only their own work, never the window.
#include "mediaviewtest.h"

#include "media/view/fileprops.h"
#include "testutils/answergap.h"
#include "testutils/stalledshare.h"
#include "viewfixtures.h"

using namespace ViewFixtures;

class TestMediaViewStalledShare : public MediaViewTest {
    Q_OBJECT

    PropRows ShownRows() const
    {
        PropRows rows;
        for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
            rows.append({C().FilePropsList->Cell(r, 0), C().FilePropsList->Cell(r, 1)});
        return rows;
    }

private Q_SLOTS:
    // The properties of a file on a share that stopped answering come when it
    // answers again, unless a newer item's came meanwhile; the window answers
    // all along.
    // A song or movie on a share that stopped answering holds only its own
    // opening, never the window.
    void movieOnAStalledShareHoldsNotTheWindow()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QStringLiteral("/clip.mp4"), QByteArray(4096, '\0')));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        {
            TestUtils::ShareWatchdog watchdog(share, 4000);
            TestUtils::AnswerGap gap;
            window->PlayVideoFile(share.Mounted() + QStringLiteral("/clip.mp4"), QStringLiteral("MPEG-4"), false);
            QTest::qWait(600);
            QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
            QVERIFY2(gap.Longest() < 1000,
                     qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(gap.Longest())));
        }
        share.Release();
        // The player lets the clip go, and its rows with it.
        window->LoadMediaFile(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY(!window->Controls().MediaCanvas->Picture().isNull());
        QTest::qWait(300);
        alerts->alerts.clear();
    }

    void propertiesOfAStalledShareFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typeText");
        QByteArray tag("TAG");
        for (const char* field : {"Song", "Band", "Record"})
            tag += QByteArray(field).leftJustified(30, '\0');
        tag += QByteArray("2001") + QByteArray("Notes").leftJustified(30, '\0') + QByteArray(1, char(17));
        QTest::newRow("tagged MP3") << "song.mp3" << QByteArray(500, '\0') + tag << "audio" << "MP3" << "MP3 audio";
        QTest::newRow("picture") << "photo.jpg" << Jpeg(HalfAndHalf(40, 30)) << "image" << "JPEG" << "JPEG image";
    }
    void propertiesOfAStalledShareFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, type);
        QFETCH(QString, typeText);
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QLatin1Char('/') + name, bytes));
        const QString file = share.Mounted() + QLatin1Char('/') + name;
        const std::optional<PropRows> expected = FileProps::ShownItemRows(file, kind, type);
        QVERIFY(expected && expected->size() > 4);
        QCOMPARE(expected->at(1).value, typeText);
        if (kind == QLatin1String("audio"))
            QCOMPARE(expected->at(2), (PropRow{QStringLiteral("Title: "), QStringLiteral("Song")}));
        window->selmediafile = Path("a wide.jpg");
        window->ShowFileProps(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
        const PropRows local = ShownRows();
        QCOMPARE(local.value(0).value, QStringLiteral("a wide.jpg"));

        for (const bool newerWins : {false, true}) {
            share.StallEverything();
            QTest::qWait(100); // the share's program takes the stall by a signal
            TestUtils::ShareWatchdog watchdog(share, 4000);
            TestUtils::AnswerGap gap;
            window->selmediafile = file;
            window->ShowFileProps(file, kind, type);
            if (newerWins) {
                window->selmediafile = Path("a wide.jpg");
                window->ShowFileProps(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
            }
            QTest::qWait(600);
            const qint64 longest = gap.Longest();
            QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
            QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
            QCOMPARE(ShownRows(), local);
            share.Release();
            if (newerWins) {
                QTest::qWait(500);
                QCOMPARE(ShownRows(), local);
            } else {
                QTRY_COMPARE(ShownRows(), *expected);
            }
        }
        window->selmediafile.clear();
    }

    // A picture on a share that stopped answering opens when it answers,
    // and the window answers meanwhile.
    void pictureOnAStalledShareOpensWhenItAnswers()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QStringLiteral("/photo.jpg"), Jpeg(HalfAndHalf(40, 30))));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        {
            TestUtils::ShareWatchdog watchdog(share, 4000);
            TestUtils::AnswerGap gap;
            window->ViewImageFile(share.Mounted() + QStringLiteral("/photo.jpg"), QStringLiteral("JPEG"), false, false);
            QTest::qWait(600);
            const qint64 longest = gap.Longest();
            QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
            QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
        }
        share.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening(), 10000);
        QCOMPARE(View()->Picture().size(), QSize(40, 30));
        QTRY_COMPARE(Prop("Pixels: "), QStringLiteral("40 x 30"));
        QVERIFY(alerts->alerts.isEmpty());
    }
};

VARO_TEST_MAIN(TestMediaViewStalledShare)
#include "test_mediaview_stalledshare.moc"
