// Files on a share that stopped answering: a movie, a file's properties and
// a picture each hold only their own work, never the window; a picture still
// opening there never lands once the user has moved on.
#include "mediaviewtest.h"

#include "media/view/fileprops.h"
#include "testutils/answergap.h"
#include "testutils/stalledshare.h"
#include "viewfixtures.h"

#include <QScopeGuard>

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
        // This machine's file answers at once, or a moment later on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows().value(0).value, QStringLiteral("a wide.jpg"), 30000);
        const PropRows local = ShownRows();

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
            // The rows shown before stay, or the newer ones of this machine's file come.
            QTRY_COMPARE_WITH_TIMEOUT(ShownRows(), local, 30000);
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

    // A picture still opening (its share holds its reads), then a list click
    // on a file that has vanished: it gives its alert, and the picture that was opening never lands, even
    // once the share answers. The picture shown before stays.
    void aClickOnAVanishedFileDropsTheOpeningUnderWay()
    {
        TestUtils::StalledShare share(16 * 1024);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QString held = share.Mounted() + QStringLiteral("/held.jpg");
        QVERIFY(WriteAll(share.Source() + QStringLiteral("/held.jpg"), Jpeg(Noise(400, 300))));
        const QString gone = Path("vanished.jpg");
        QVERIFY(WriteAll(gone, Jpeg(HalfAndHalf(10, 10))));
        ShowPicture(QStringLiteral("a wide.jpg"));
        const QImage before = View()->Picture();
        ThumbBrowser* found = C().SearchLister;
        found->DeleteAllRows();
        found->AddThumbnail(held, QStringLiteral("image"), QStringLiteral("JPEG"));
        found->AddThumbnail(gone, QStringLiteral("image"), QStringLiteral("JPEG"));
        QFile::remove(gone);
        C().MediaTabs->SetValue(2);
        const auto back = qScopeGuard([&] { C().MediaTabs->SetValue(0); });
        found->selectRow(0);
        QTRY_VERIFY(window->PictureShow().Opening());
        found->selectRow(1);
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        share.Release();
        window->PictureShow().Loader()->WaitForDone();
        // What the decode posted is handled.
        QTest::qWait(100);
        QCOMPARE(View()->Picture(), before);
        QVERIFY(!window->PictureShow().Opening());
        QVERIFY(window->selmediafile != held);
        QCOMPARE(AlertTexts(), QStringList{kTrouble});
    }
};

VARO_TEST_MAIN(TestMediaViewStalledShare)
#include "test_mediaview_stalledshare.moc"
