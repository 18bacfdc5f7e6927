// The Favorites page listing its levels: one level at a time, an unreadable
// one, thumbnails left to the workers and their counts, a long level in
// parts, names as plain text, a FIFO among the favourites, and what a click,
// a double click or a drag of a row does.
#include "favespagefixture.h"

#include "browser/commands/filedrag.h"
#include "app/quitcommand.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "platform/quit.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace FavesFixture;
using namespace FavesPageTest;

class TestFavesPageListing : public FavesPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void listsOneLevelAtATime()
    {
        QCOMPARE(Rows(), (QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                                      "Second=favorites/cat[2]", "E=favorites/file[3]"}));
        QCOMPARE(window->selfavecat, QString("0"));
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
        QVERIFY(!C().FaveBackBtn->isEnabled());
        QCOMPARE(C().FaveBackBtn->toolTip(), QString());
        QVERIFY(!List()->dragEnabled());
        // The missing favourite keeps its name, notes and date, without a
        // reference once its file was looked for.
        const int gone = RowNamed("E");
        QTRY_VERIFY_WITH_TIMEOUT(List()->Cell(gone, ThumbModel::RefCol).isEmpty(), 10000);
        QCOMPARE(List()->Cell(gone, ThumbModel::NotesCol), QString("still here"));
        QCOMPARE(List()->Cell(RowNamed("First"), ThumbModel::KindCol), QString("category"));

        Select("Second");
        window->FavesLister_DoubleClick();
        QCOMPARE(Rows(), (QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]",
                                      "G=favorites/cat[2]/file[3]"}));
        QCOMPARE(window->selfavecat, QString("favorites/cat[2]"));
        QCOMPARE(C().FaveDirLabel->text(), QString("Second"));
        QVERIFY(C().FaveBackBtn->isEnabled());
        QCOMPARE(C().FaveBackBtn->toolTip(), QString("Go Back to Main Favorites"));
        // A file row does nothing on a double click; Refresh List goes back up.
        Select("C");
        window->FavesLister_DoubleClick();
        QCOMPARE(window->selfavecat, QString("favorites/cat[2]"));
        window->ActionsEdit("Refresh List");
        QCOMPARE(window->selfavecat, QString("0"));
        QCOMPARE(List()->RowCount(), 5);
        Select("First");
        window->FavesLister_DoubleClick();
        QTest::mouseClick(C().FaveBackBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
        QCOMPARE(List()->RowCount(), 5);
    }

    void anUnreadableLevelKeepsWhatWasListed()
    {
        window.reset();
        TestUtils::AlertRecorder alerts;
        Start(Fave("A", "image", "JPEG", home + "/pics/a.jpg")
              + "<file name=\"Bad\" kind=\"image\" type=\"JPEG\"><location/><notes>.</notes><date>d</date></file>"
              + Fave("Z", "image", "JPEG", home + "/pics/a.jpg"));
        QCOMPARE(Rows(), QStringList{"A=favorites/file[1]"});
        QCOMPARE(Headlines(alerts), QString("Varolune cannot read the Favorites XML file."));
        QVERIFY(window->selfavecat.isEmpty() || window->selfavecat == "0");
    }

    // Listing never has the window wait for the thumbnail cache nor make a
    // thumbnail: the rows are there at once with their kind's icon, and the
    // pictures edited since their thumbnails were cached come in from the
    // workers, remade.
    void listingLeavesFilesToTheWorkers()
    {
        window.reset();
        QStringList paths;
        QString body;
        QImage blue(160, 120, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        for (int i = 0; i < 6; ++i) {
            paths << QStringLiteral("%1/pics/edited%2.jpg").arg(home).arg(i);
            QVERIFY(blue.save(paths.last()));
            QVERIFY(!VaroThumbCache::CreateThumb(paths.last(), "image").isNull());
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
            body += Fave(qPrintable(QStringLiteral("P%1").arg(i)), "image", "JPEG", paths.last());
        }
        body += Fave("Gone", "image", "JPEG", home + "/pics/gone.jpg");
        const int waits = ThumbCacheOwner::GuiThreadWaits();
        Start(body);
        QCOMPARE(List()->RowCount(), 7);
        QTRY_VERIFY_WITH_TIMEOUT(List()->Cell(6, ThumbModel::RefCol).isEmpty(), 10000);
        // Remade on the workers: the 70-pixel thumbnail, not the 64-pixel icon.
        for (int row = 0; row < 6; ++row)
            QTRY_COMPARE_WITH_TIMEOUT(List()->Model()->Picture(row).size(), QSize(70, 53), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(C().FaveDirLabel->text(), QString("Main Favorites"), 10000);
        QCOMPARE(ThumbCacheOwner::GuiThreadWaits(), waits);
        // Remade: the next listing finds every one current in the cache.
        window->LoadFavorites();
        QCOMPARE(ThumbCacheOwner::GuiThreadWaits(), waits);
        QTRY_VERIFY_WITH_TIMEOUT(!List()->Model()->Row(0).jpeg.isEmpty(), 10000);
        for (const QString& path : paths)
            QVERIFY(!VaroThumbCache::ReadCurrent(VaroThumbCache::LookupMany({path}).value(path),
                                                 QFileInfo(path).lastModified().toSecsSinceEpoch()).isEmpty());
    }

    // A thumbnail pass reports every picture it makes, many in one turn of
    // the event loop: the label is redrawn at most once a frame, shows the
    // latest count, and the level's title that ends the pass is never
    // covered by a count still waiting.
    void thumbnailCountsAreDrawnOnceAFrame()
    {
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(C().FaveDirLabel->text(), QString("Main Favorites"), 10000);
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } count;
        C().FaveDirLabel->installEventFilter(&count);
        for (int round = 0; round < 2; ++round) {
            count.paints = 0;
            for (int row = 0; row < 500; ++row)
                Q_EMIT List()->ThumbPicsUpdated(row, 500);
            // None inside the handler: the label is drawn with the window's
            // next paint, not while the pass's reports come in.
            QCOMPARE(count.paints, 0);
            QTRY_COMPARE(C().FaveDirLabel->text(), QString("New Thumbnails ( 499 / 500 )"));
            QVERIFY2(count.paints <= 2, qPrintable(QString::number(count.paints)));
        }
        Q_EMIT List()->ThumbPicsUpdated(1, 2);
        Q_EMIT List()->ThumbPicsUpdated(2, 2);
        Q_EMIT List()->ThumbPicsFinished();
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
        QTest::qWait(50);
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
    }

    // A long level comes in parts, a part per turn of the event loop; a
    // change of the document while it comes has the level listed afresh, so
    // every row still names its own element.
    void aLongLevelListsInParts()
    {
        window.reset();
        QString body;
        for (int i = 0; i < 1000; ++i)
            body += Fave(qPrintable(QStringLiteral("F%1").arg(i)), "audio", "MP3", home + "/song.mp3");
        Start(body);
        QVERIFY(List()->RowCount() > 0 && List()->RowCount() < 1000);
        QVERIFY(C().FaveDirLabel->text().startsWith("Loading Files ( "));
        TestUtils::AlertRecorder alerts(0);
        Select("F1");
        window->ActionsFaves("Delete Favorite");
        QTRY_COMPARE_WITH_TIMEOUT(C().FaveDirLabel->text(), QString("Main Favorites"), 10000);
        QCOMPARE(List()->RowCount(), 999);
        QCOMPARE(window->selfavecat, QString("0"));
        for (int row = 0; row < List()->RowCount(); ++row) {
            const pugi::xml_node node =
                FavesDoc::Resolve(VaroGlobals::favesxml, List()->Cell(row, ThumbModel::PathCol));
            QCOMPARE(QString::fromUtf8(node.attribute("name").value()), List()->Cell(row, ThumbModel::NameCol));
        }
        QCOMPARE(RowNamed("F1"), -1);
    }

    // Texts of users and files are shown as they are, never as rich text.
    void namesShowAsPlainText()
    {
        window.reset();
        Start("<cat name=\"&lt;b&gt;Bold&lt;/b&gt; plans\">" + Fave("A", "image", "JPEG", home + "/pics/a.jpg")
              + "</cat>");
        Select("<b>Bold</b> plans");
        window->FavesLister_DoubleClick();
        QCOMPARE(C().FaveDirLabel->text(), QString("<b>Bold</b> plans"));
        for (QLabel* label : {C().FaveDirLabel, C().ThumbsDirLabel, C().SearchStatus})
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // A favourite that is a FIFO: listed, clicked, and Quit still ends. A
    // reader that opened it and waited for a writer is set free after a
    // while, so the test fails instead of hanging.
    void aFifoFavouriteLetsQuitEnd()
    {
        window.reset();
        const QString fifo = home + "/pipe.jpg";
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 || errno == EEXIST);
        std::atomic<bool> done{false};
        std::atomic<bool> freed{false};
        std::thread watchdog([&] {
            QElapsedTimer clock;
            clock.start();
            while (!done) {
                if (clock.elapsed() > 20000) {
                    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        freed = true;
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        {
            TestUtils::AlertRecorder alerts;
            Start(Fave("Pipe", "image", "JPEG", fifo) + Fave("A", "image", "JPEG", home + "/pics/a.jpg"));
            QCOMPARE(Rows(), (QStringList{"Pipe=favorites/file[1]", "A=favorites/file[2]"}));
            Select("Pipe");
            QTest::qWait(500);
            VaroGlobals::QuitCommand();
            QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
            window.reset();
            QThreadPool::globalInstance()->waitForDone();
            Platform::ResetQuitRequest();
        }
        done = true;
        watchdog.join();
        QFile::remove(fifo);
        QVERIFY2(!freed, "a reader waited for the FIFO's writer");
    }

    void aClickShowsDateAndNotes_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("notes"); // the notes field afterwards
        QTest::addColumn<int>("alerts");
        QTest::newRow("picture") << "A" << "Date: 2024-05-06 07:08:09\nsunny" << 0;
        QTest::newRow("folder, no notes") << "B" << "Date: 2024-05-06 07:08:09\n" << 0;
        QTest::newRow("missing file") << "E" << "Date: 2024-05-06 07:08:09\nstill here" << 1;
        QTest::newRow("category") << "First" << "" << 0;
    }
    void aClickShowsDateAndNotes()
    {
        QFETCH(QString, row);
        QFETCH(QString, notes);
        QFETCH(int, alerts);
        TestUtils::AlertRecorder recorder;
        C().FaveNoteField->setPlainText("old");
        C().FSelNoteBtn->Pressed = true;
        window->FSelNoteBtn_Action();
        QCOMPARE(C().FileInfoPanel->Value(), 1);
        Select(row);
        QCOMPARE(C().FaveNoteField->toPlainText(), notes);
        QCOMPARE(recorder.alerts.size(), alerts);
        QCOMPARE(C().MediaTabs->Value(), 1);
        // Another page: the notes go and the properties come back.
        C().MediaTabs->SetValue(0);
        QCOMPARE(C().FileInfoPanel->Value(), 0);
        QVERIFY(C().FaveNoteField->toPlainText().isEmpty());
        QVERIFY(!C().FSelNoteBtn->Pressed);
    }

    void aFavouriteFolderOpensOnTheBrowsePage()
    {
        Select("B");
        window->FavesLister_DoubleClick();
        QCOMPARE(C().MediaTabs->Value(), 0);
        QCOMPARE(window->selthumbdir, home + "/pics");
    }

    void dragOutOnlyForMediaFiles()
    {
        QStringList dropped;
        SetDragHook([&dropped](const QMimeData& data, int) {
            dropped << data.urls().value(0).toLocalFile();
            return int(Qt::CopyAction);
        });
        Select("First");
        QVERIFY(!window->FavesLister_DragRow(0));
        Select("B");
        QVERIFY(!window->FavesLister_DragRow(0));
        Select("A");
        QVERIFY(window->FavesLister_DragRow(0));
        SetDragHook({});
        QCOMPARE(dropped, QStringList{home + "/pics/a.jpg"});
    }
};

VARO_TEST_MAIN(TestFavesPageListing)
#include "test_favespage_listing.moc"
