// The Favorites page of the main window: listing a level, opening rows, the
// favourites commands with their sheets driven through the controls, the
// receiver of the caster's messages, and node paths that keep naming their
// elements after every change.
#include "favesfixture.h"

#include "app/prefstable.h"
#include "browser/commands/browselistwatch.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/listrows.h"
#include "app/quitcommand.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"
#include "platform/quit.h"
#include "testutils/alertrecorder.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"
#include "ui/pictures/pictures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace FavesFixture;

namespace {

// The helper writes a favourite element's text, with the path encoded the way locations are stored
// and a fixed date that the notes field shows on a click. Notes default to the placeholder ".".
// The name, kind and type go into attributes unescaped, so callers pass plain text. The
// multi-argument arg fills %1 to %5 in one pass, so a "%" inside a value is never expanded again.
QString Fave(const char* name, const char* kind, const char* type, const QString& file,
             const char* notes = ".")
{
    return QStringLiteral("<file name=\"%1\" kind=\"%2\" type=\"%3\"><location>%4</location>"
                          "<notes>%5</notes><date>2024-05-06 07:08:09</date></file>")
        .arg(name, kind, type, Platform::EncodeFileRef(file), notes);
}

// Answers the sheet the next command opens, through its controls.
void OnSheet(const std::function<void(QDialog*)>& drive)
{
    // A zero timer fires inside the modal event loop of the sheet that the next command opens, so
    // the driver acts on that sheet. If no modal widget is active when it fires, the QVERIFY fails
    // inside the lambda.
    QTimer::singleShot(0, [drive] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(sheet);
        drive(sheet);
    });
}

// The alerts' headlines, one text for a readable comparison.
QString Headlines(const TestUtils::AlertRecorder& r)
{
    QStringList out;
    for (const auto& a : r.alerts)
        out << a.message;
    return out.join(QStringLiteral(" / "));
}

// A key with the text the keyboard gives it.
void PressKey(QWidget* list, int key, int text)
{
    // sendEvent delivers the key press at once, with the text the view's key handling may look at
    // (0x7F for Delete, 0x08 for Backspace).
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(text)));
    QApplication::sendEvent(list, &press);
}

const QString kDeleteFave = QStringLiteral("Are you sure you want to delete the selected Favorite?");

} // namespace

class TestFavesPage : public QObject {
    Q_OBJECT
    std::unique_ptr<Varolune> window;
    // home is the canonical path, so it matches the paths the window reports after symbolic links
    // are resolved.
    QString home;

    const MainControls& C() const { return window->Controls(); }
    ThumbBrowser* List() const { return C().FavesLister; }

    // "name=path" of each row.
    QStringList Rows() const
    {
        QStringList out;
        for (int row = 0; row < List()->RowCount(); ++row)
            out << List()->Cell(row, ThumbModel::NameCol) + '=' + List()->Cell(row, ThumbModel::PathCol);
        return out;
    }

    int RowNamed(const QString& name) const
    {
        for (int row = 0; row < List()->RowCount(); ++row) {
            if (List()->Cell(row, ThumbModel::NameCol) == name)
                return row;
        }
        // -1 means no row has that name. Select turns it into a failure that names the missing
        // row.
        return -1;
    }

    void Select(const QString& name)
    {
        const int row = RowNamed(name);
        QVERIFY2(row >= 0, qPrintable(name));
        List()->selectRow(row);
    }

    // Every row names its element again, the list is what a fresh listing of
    // the level gives, and the file is the document.
    void VerifyConsistent()
    {
        for (int row = 0; row < List()->RowCount(); ++row) {
            const pugi::xml_node node =
                FavesDoc::Resolve(VaroGlobals::favesxml, List()->Cell(row, ThumbModel::PathCol));
            QVERIFY2(node, qPrintable(Rows().join(", ")));
            QCOMPARE(QString::fromUtf8(node.attribute("name").value()), List()->Cell(row, ThumbModel::NameCol));
            QCOMPARE(QString::fromUtf8(node.name()),
                     List()->Cell(row, ThumbModel::KindCol) == "category" ? QString("cat") : QString("file"));
        }
        const QStringList shown = Rows();
        const QString level = window->selfavecat;
        if (level == "0") {
            window->LoadFavorites();
        } else {
            window->LoadFaveCategory(FavesDoc::Resolve(VaroGlobals::favesxml, level), level,
                                     C().FaveDirLabel->text());
        }
        QCOMPARE(Rows(), shown);
        QCOMPARE(FreshStart(), Memory());
    }

    // The fixture writes the favourites file first, so the new window reads it while it is being
    // built. Tab 1 is the Favorites page.
    void Start(const QString& body)
    {
        Put(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>" + body + "</favorites>").toUtf8());
        window = std::make_unique<Varolune>();
        window->show();
        C().MediaTabs->SetValue(1);
    }

    // The standard set is A, First with F1, B, Second with C, D and G, and E. D and E point to a
    // file that is never created, and G shares F1's song.
    QString Standard() const
    {
        return Fave("A", "image", "JPEG", home + "/pics/a.jpg", "sunny")
            + "<cat name=\"First\">" + Fave("F1", "audio", "MP3", home + "/song.mp3") + "</cat>"
            + Fave("B", "folder", "Folder", home + "/pics")
            + "<cat name=\"Second\">" + Fave("C", "image", "JPEG", home + "/pics/c.jpg")
            + Fave("D", "image", "JPEG", home + "/gone.jpg", "lost") + Fave("G", "audio", "MP3", home + "/song.mp3")
            + "</cat>" + Fave("E", "image", "JPEG", home + "/gone.jpg", "still here");
    }

private Q_SLOTS:
    // The application must not quit when a test destroys its window. home is read before any file
    // is made, so every fixture path lies under it.
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        home = QFileInfo(QDir::homePath()).canonicalFilePath();
        QDir().mkpath(home + "/pics");
        QImage red(8, 6, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(home + "/pics/a.jpg"));
        QVERIFY(red.save(home + "/pics/c.jpg"));
        // Opening the song for writing creates it as an empty file.
        QFile song(home + "/song.mp3");
        QVERIFY(song.open(QIODevice::WriteOnly));
        QDir().mkpath(VaroGlobals::PrefsFolder());
        // The thumbnail cache database is created in the preferences folder before any window
        // needs it.
        VaroThumbCache::CreateDB(VaroGlobals::PrefsFolderItem(VaroGlobals::ThumbCacheFileName));
    }

    void init()
    {
        // Preferences go back to their defaults before each start, so a change made by one test
        // does not carry into the next.
        VaroGlobals::SetPrefDefaults();
        Start(Standard());
    }

    void cleanup()
    {
        // The window goes before the document it lists is reset.
        window.reset();
        VaroGlobals::favesxml.reset();
    }

    void listsOneLevelAtATime()
    {
        QCOMPARE(Rows(), (QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                                      "Second=favorites/cat[2]", "E=favorites/file[3]"}));
        // "0" is the value selfavecat holds while the top level is shown.
        QCOMPARE(window->selfavecat, QString("0"));
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
        QVERIFY(!C().FaveBackBtn->isEnabled());
        QCOMPARE(C().FaveBackBtn->toolTip(), QString());
        // The Favorites list does not start drags through the view itself; dragging goes through
        // FavesLister_DragRow.
        QVERIFY(!List()->dragEnabled());
        // The missing favourite keeps its name, notes and date, without a
        // reference once its file was looked for.
        const int gone = RowNamed("E");
        // The missing favourite's reference is cleared only after its file has been looked for off
        // the window, so the check waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(List()->Cell(gone, ThumbModel::RefCol).isEmpty(), 10000);
        QCOMPARE(List()->Cell(gone, ThumbModel::NotesCol), QString("still here"));
        QCOMPARE(List()->Cell(RowNamed("First"), ThumbModel::KindCol), QString("category"));

        Select("Second");
        // Double-clicking a category row lists that category and records its path as the shown
        // level.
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
        // Refresh List lists the top level again, whichever level was shown.
        window->ActionsEdit("Refresh List");
        QCOMPARE(window->selfavecat, QString("0"));
        QCOMPARE(List()->RowCount(), 5);
        Select("First");
        window->FavesLister_DoubleClick();
        // The back button goes from a category to the top level.
        QTest::mouseClick(C().FaveBackBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
        QCOMPARE(List()->RowCount(), 5);
    }

    void anUnreadableLevelKeepsWhatWasListed()
    {
        window.reset();
        TestUtils::AlertRecorder alerts;
        // Bad's empty location stops the listing, so Z is never listed.
        Start(Fave("A", "image", "JPEG", home + "/pics/a.jpg")
              + "<file name=\"Bad\" kind=\"image\" type=\"JPEG\"><location/><notes>.</notes><date>d</date></file>"
              + Fave("Z", "image", "JPEG", home + "/pics/a.jpg"));
        QCOMPARE(Rows(), QStringList{"A=favorites/file[1]"});
        QCOMPARE(Headlines(alerts), QString("Varolune cannot read the Favorites XML file."));
        // Since the listing failed, the shown level is either unset or the top.
        QVERIFY(window->selfavecat.isEmpty() || window->selfavecat == "0");
    }

    // Listing never has the window wait for the thumbnail cache nor make a
    // thumbnail: the rows are there at once with their kind's icon, and the
    // pictures edited since their thumbnails were cached come in from the
    // workers, remade.
    void listingLeavesFilesToTheWorkers()
    {
        // Each picture is thumbnailed, then its modification time is moved an hour ahead. Its
        // cached thumbnail is therefore older than the file.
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
        // The count of waits on the cache from the window's thread, read before and after, shows
        // that listing never blocked on the cache.
        const int waits = ThumbCacheOwner::GuiThreadWaits();
        Start(body);
        QCOMPARE(List()->RowCount(), 7);
        // Gone's reference is cleared once its file has been looked for.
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
        // ReadCurrent, given the file's current modification time, finds each remade thumbnail, so
        // the workers stored what they made.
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
        // Paint events reach the label only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(C().FaveDirLabel->text(), QString("Main Favorites"), 10000);
        // The filter counts paint events on the label and lets them through.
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
            // The 500 reports are emitted one after the other, all within one turn of the event
            // loop.
            for (int row = 0; row < 500; ++row)
                Q_EMIT List()->ThumbPicsUpdated(row, 500);
            // None inside the handler: the label is drawn with the window's
            // next paint, not while the pass's reports come in.
            QCOMPARE(count.paints, 0);
            // The label ends on the latest report, row 499 of 500.
            QTRY_COMPARE(C().FaveDirLabel->text(), QString("New Thumbnails ( 499 / 500 )"));
            QVERIFY2(count.paints <= 2, qPrintable(QString::number(count.paints)));
        }
        // The finishing signal puts the level's title back at once.
        Q_EMIT List()->ThumbPicsUpdated(1, 2);
        Q_EMIT List()->ThumbPicsUpdated(2, 2);
        Q_EMIT List()->ThumbPicsFinished();
        QCOMPARE(C().FaveDirLabel->text(), QString("Main Favorites"));
        // After a short wait with the event loop running, no count that was still pending covers
        // the title.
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
        // The first turn shows only part of the 1000 rows, with a loading count in the label.
        QVERIFY(C().FaveDirLabel->text().startsWith("Loading Files ( "));
        // The recorder answers each question with button 0, Delete.
        TestUtils::AlertRecorder alerts(0);
        Select("F1");
        // The deletion comes while the level is still being listed. The changed document makes the
        // level list afresh, which ends with the plain title.
        window->ActionsFaves("Delete Favorite");
        QTRY_COMPARE_WITH_TIMEOUT(C().FaveDirLabel->text(), QString("Main Favorites"), 10000);
        QCOMPARE(List()->RowCount(), 999);
        QCOMPARE(window->selfavecat, QString("0"));
        // Every row, including those listed after the deletion, resolves to an element with its
        // own name.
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
        // The category's name is written escaped in the attribute, so it loads as the literal
        // "<b>Bold</b> plans".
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
        // A FIFO left by an earlier run is used as it is.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 || errno == EEXIST);
        std::atomic<bool> done{false};
        std::atomic<bool> freed{false};
        // After 20 seconds the watchdog opens the FIFO's write end without blocking. By POSIX that
        // succeeds only when a reader has the FIFO open, so a recorded success shows that
        // something opened the favourite and waited.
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
            // The wait gives the click's work and the workers time to reach the FIFO before Quit.
            QTest::qWait(500);
            VaroGlobals::QuitCommand();
            // The window disappears once Quit has finished.
            QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
            window.reset();
            // The workers must be done before the quit request is reset and the watchdog is
            // stopped.
            QThreadPool::globalInstance()->waitForDone();
            // The quit request is reset so that later tests can run.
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
        // The notes field shows a date line and then the shown notes. The placeholder shows as
        // nothing, as for B. A category shows nothing at all.
        QTest::addColumn<QString>("notes"); // the notes field afterwards
        QTest::addColumn<int>("alerts");
        QTest::newRow("picture") << "A" << "Date: 2024-05-06 07:08:09\nsunny" << 0;
        QTest::newRow("folder, no notes") << "B" << "Date: 2024-05-06 07:08:09\n" << 0;
        // Clicking the missing favourite raises one alert.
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
        // The notes button is marked as pressed before its action runs, so the info panel switches
        // to the notes view, value 1.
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
        // Double-clicking a folder favourite moves to the Browse page, tab 0, and shows that
        // folder.
        QCOMPARE(C().MediaTabs->Value(), 0);
        QCOMPARE(window->selthumbdir, home + "/pics");
    }

    void dragOutOnlyForMediaFiles()
    {
        QStringList dropped;
        // The hook stands in for the drag itself. It records the first URL's local file and
        // answers a copy.
        SetDragHook([&dropped](const QMimeData& data, int) {
            dropped << data.urls().value(0).toLocalFile();
            return int(Qt::CopyAction);
        });
        Select("First");
        // Neither a category nor a folder row starts a drag.
        QVERIFY(!window->FavesLister_DragRow(0));
        Select("B");
        QVERIFY(!window->FavesLister_DragRow(0));
        Select("A");
        QVERIFY(window->FavesLister_DragRow(0));
        SetDragHook({});
        // Only the picture favourite A was dragged.
        QCOMPARE(dropped, QStringList{home + "/pics/a.jpg"});
    }

    // The must-hold of every change: after it, each row's path names its
    // element, the list is what a fresh listing gives and the file is the
    // document.
    void nodePathsAfterEachChange_data()
    {
        // Sheet category row 0 is the top level, and row n is the nth top category. So 1 is First
        // and 2 is Second, as the Edit of D below shows.
        QTest::addColumn<QString>("level");    // listed first: "0" or a category row's name
        QTest::addColumn<QString>("selected"); // the row the command acts on
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("category");     // the favourite sheet's category row, -1: untouched
        QTest::addColumn<QString>("name");     // typed into the sheet's name field
        QTest::addColumn<QStringList>("rows");
        const QStringList top{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                              "Second=favorites/cat[2]", "E=favorites/file[3]"};
        QTest::newRow("delete a favourite before a category")
            << "0" << "B" << "Delete Favorite" << -1 << ""
            << QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "Second=favorites/cat[2]",
                           "E=favorites/file[2]"};
        QTest::newRow("delete the first favourite")
            << "0" << "A" << "Delete Favorite" << -1 << ""
            << QStringList{"First=favorites/cat[1]", "B=favorites/file[1]", "Second=favorites/cat[2]",
                           "E=favorites/file[2]"};
        // When First is deleted, Second becomes cat[1], while the favourites' indices stay as they
        // were.
        QTest::newRow("delete a category between favourites")
            << "0" << "First" << "Delete Favorite" << -1 << ""
            << QStringList{"A=favorites/file[1]", "B=favorites/file[2]", "Second=favorites/cat[1]",
                           "E=favorites/file[3]"};
        QTest::newRow("delete in a category")
            << "Second" << "C" << "Delete Favorite" << -1 << ""
            << QStringList{"D=favorites/cat[2]/file[1]", "G=favorites/cat[2]/file[2]"};
        QTest::newRow("edit in place")
            << "0" << "B" << "Edit Favorite" << 0 << "B2"
            << QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B2=favorites/file[2]",
                           "Second=favorites/cat[2]", "E=favorites/file[3]"};
        QTest::newRow("move from the top into a category")
            << "0" << "A" << "Edit Favorite" << 1 << "A"
            << QStringList{"First=favorites/cat[1]", "B=favorites/file[1]", "Second=favorites/cat[2]",
                           "E=favorites/file[2]"};
        QTest::newRow("move from a category to the top")
            << "Second" << "C" << "Edit Favorite" << 0 << "C"
            << QStringList{"D=favorites/cat[2]/file[1]", "G=favorites/cat[2]/file[2]"};
        QTest::newRow("move between categories")
            << "Second" << "G" << "Edit Favorite" << 1 << "G"
            << QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]"};
        // The new category goes at the end of the top level, as cat[3].
        QTest::newRow("add a category")
            << "0" << "" << "Add Category" << -1 << "Third" << top + QStringList{"Third=favorites/cat[3]"};
        QTest::newRow("rename a category")
            << "0" << "Second" << "Edit Favorite" << -1 << "Zweite"
            << QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                           "Zweite=favorites/cat[2]", "E=favorites/file[3]"};
        QTest::newRow("add a favourite to the top")
            << "0" << "" << "Add Favorite" << 0 << "New" << top + QStringList{"New=favorites/file[4]"};
        QTest::newRow("add a favourite to the shown category")
            << "Second" << "" << "Add Favorite" << 2 << "New"
            << QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]",
                           "G=favorites/cat[2]/file[3]", "New=favorites/cat[2]/file[4]"};
        // A favourite added to First while the top is shown leaves the top's rows untouched.
        QTest::newRow("add a favourite elsewhere") << "0" << "" << "Add Favorite" << 1 << "New" << top;
    }
    void nodePathsAfterEachChange()
    {
        QFETCH(QString, level);
        QFETCH(QString, selected);
        QFETCH(QString, command);
        QFETCH(int, category);
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        // Button 0 answers the delete question with Delete.
        TestUtils::AlertRecorder alerts(0);
        if (level != "0") {
            Select(level);
            window->FavesLister_DoubleClick();
        }
        // Add Favorite takes the selected row of the Browse list, so a picture row is added there
        // and selected on the Browse page.
        if (command == "Add Favorite") {
            C().ThumbsList->AddThumbnail(home + "/pics/c.jpg", "image", "JPEG");
            C().MediaTabs->SetValue(0);
            C().ThumbsList->selectRow(C().ThumbsList->RowCount() - 1);
        } else if (!selected.isEmpty()) {
            Select(selected);
        }
        // Only the edit and add commands open a sheet. A favourite's sheet and a category's sheet
        // are told apart by their class.
        if (command != "Delete Favorite")
            OnSheet([&](QDialog* sheet) {
            if (auto* fave = qobject_cast<EditFaveWin*>(sheet)) {
                if (category >= 0)
                    fave->CatMenu->setCurrentIndex(category);
                fave->FaveNameField->setText(name);
                fave->SaveBtn->click();
            } else if (auto* dir = qobject_cast<EditDirWin*>(sheet)) {
                dir->DirNameField->setText(name);
                dir->SaveBtn->click();
            }
        });
        window->ActionsFaves(command);
        // The Favorites page is shown again before its rows are read.
        C().MediaTabs->SetValue(1);
        QCOMPARE(Rows().join(", "), rows.join(", "));
        // A delete asks one question only: the category question for First, the favourite question
        // for any other row.
        const QString question = selected == "First"
            ? QStringLiteral("Are you sure you want to delete the selected Category?") : kDeleteFave;
        QCOMPARE(Headlines(alerts), command == "Delete Favorite" ? question : QString());
        VerifyConsistent();
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("question");
        QTest::newRow("favourite") << "B" << "Are you sure you want to delete the selected Favorite?";
        QTest::newRow("category") << "Second" << "Are you sure you want to delete the selected Category?";
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, row);
        QFETCH(QString, question);
        const QByteArray before = Memory();
        // Button 1 cancels. The recorder is reused below with Delete as its answer.
        TestUtils::AlertRecorder alerts(1); // Cancel
        Select(row);
        // Delete is the key with text 0x7F.
        PressKey(List(), Qt::Key_Delete, 0x7F);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts[0].message, question);
        QCOMPARE(alerts.alerts[0].buttons, (QStringList{"Delete", "Cancel"}));
        QCOMPARE(Memory(), before);
        QCOMPARE(List()->RowCount(), 5);
        // Deleting the category takes its three favourites with it.
        alerts.SetAnswer(0);
        // The delete button asks again, and this time the answer is Delete.
        QTest::mouseClick(C().FDeleteBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(List()->RowCount(), 4);
        // The top level holds the favourites A, B and E. Deleting B leaves 2, and deleting Second
        // leaves all 3.
        QCOMPARE(FavesDoc::CountChildren(VaroGlobals::favesxml.document_element(), "file"),
                 row == "B" ? 2 : 3);
        // The document holds 7 favourites in all. Deleting B leaves 6, and deleting Second takes
        // C, D and G, leaving 4.
        QCOMPARE(QString(Memory()).count("<file"), row == "B" ? 6 : 4);
        QCOMPARE(FreshStart(), Memory());
        // With nothing selected the key asks nothing.
        List()->clearSelection();
        // With no row selected, Backspace asks nothing. The second recorded question came from the
        // delete button.
        PressKey(List(), Qt::Key_Backspace, 0x08);
        QCOMPARE(alerts.alerts.size(), 2);
        QCOMPARE(Headlines(alerts), question + " / " + question);
    }

    void aFailedDeleteLeavesListDocumentAndFile()
    {
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        const QStringList rows = Rows();
        TestUtils::AlertRecorder alerts(0);
        Select("First");
        {
            // The file size limit makes the save fail. It lasts only until the end of this block,
            // and Landed waits for the save to finish before then.
            TestUtils::FileSizeLimit limit(16);
            window->ActionsFaves("Delete Favorite");
            Landed();
        }
        // The user is asked first, then told that the save failed.
        QCOMPARE(Headlines(alerts), QString("Are you sure you want to delete the selected Category? / "
                                            "The selected Favorite could not be saved."));
        QCOMPARE(Rows(), rows);
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
        VerifyConsistent();
    }

    // A command returns before its save is written: the save thread writes
    // it, the saves of later commands land after it in their order, and the
    // next start reads what the list shows.
    void savesAreWrittenOffTheWindowInOrder()
    {
        const QByteArray fileBefore = FileText();
        QSemaphore go;
        std::atomic<Qt::HANDLE> writer{};
        // The hook runs on the save thread before each write, and waiting on the semaphore holds
        // the write back. The thread it ran on is recorded.
        FavesFileSaver::Instance().SetBeforeWrite([&] {
            writer = QThread::currentThreadId();
            go.acquire();
        });
        TestUtils::AlertRecorder alerts(0);
        for (const char* name : {"Third", "Fourth"}) {
            // Populate(3) opens the sheet as Add Category. Saving it adds the category without a
            // command call.
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText(name);
            d.SaveBtn->click();
        }
        Select("B");
        window->ActionsFaves("Delete Favorite");
        Select("Fourth");
        // Fourth has become cat[4], and it is deleted through its row's path.
        window->ActionsFaves("Delete Favorite");
        // Held on the save thread: nothing is written yet, and the window
        // already shows every command.
        QCOMPARE(FileNow(), fileBefore);
        // Four saves are waiting: two new categories and two deletions.
        QCOMPARE(FavesSaving::Unsaved(), 4);
        QCOMPARE(Rows(), (QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "Second=favorites/cat[2]",
                                      "E=favorites/file[2]", "Third=favorites/cat[3]"}));
        // Enough permits are released for every held write.
        go.release(100);
        Landed();
        FavesFileSaver::Instance().SetBeforeWrite({});
        // The writes ran, and they ran on a thread other than the test's.
        QVERIFY(writer != Qt::HANDLE{} && writer != QThread::currentThreadId());
        QCOMPARE(FavesSaving::Unsaved(), 0);
        QCOMPARE(Headlines(alerts), kDeleteFave + " / Are you sure you want to delete the selected Category?");
        VerifyConsistent();
    }

    // A save that fails undoes its change and every change made after it
    // (their saves were built on it), with one alert that names each of them,
    // and the list is listed again from the restored document; the next
    // command saves as usual.
    void aFailedSaveUndoesTheChangesMadeSince()
    {
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        const QStringList rows = Rows();
        QSemaphore go;
        // The first save is held until the limit is in place, so it is the one that fails.
        FavesFileSaver::Instance().SetBeforeWrite([&] { go.acquire(); });
        TestUtils::AlertRecorder alerts(0);
        Select("B");
        window->ActionsFaves("Delete Favorite");
        {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText("Later");
            d.SaveBtn->click();
        }
        // Both the deletion and the new category already show in the list.
        QVERIFY(Rows() != rows);
        {
            TestUtils::FileSizeLimit limit(16);
            // The failing first save takes with it the save built on it: two changes, one alert.
            go.release(100);
            Landed();
        }
        FavesFileSaver::Instance().SetBeforeWrite({});
        QCOMPARE(Headlines(alerts), kDeleteFave + " / 2 changes to the Favorites could not be saved.");
        QVERIFY2(alerts.alerts.last().explanation.startsWith(
                     "They were undone: the deletion of the Favorite \"B\" and the new Category \"Later\". "),
                 qPrintable(alerts.alerts.last().explanation));
        QCOMPARE(Rows(), rows);
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
        QCOMPARE(FavesSaving::Unsaved(), 0);
        VerifyConsistent();
        // A later command saves normally: E's deletion keeps the other rows.
        Select("E");
        window->ActionsFaves("Delete Favorite");
        QCOMPARE(Rows(), (QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                                      "Second=favorites/cat[2]"}));
        VerifyConsistent();
    }

    // The delete question runs the event loop: an earlier save that fails
    // meanwhile undoes the category being asked about, and the answer then
    // deletes nothing (never an element already gone); a confirmed delete is
    // told so.
    void deleteAskedWhileAnEarlierSaveFails_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("Delete") << 0 << QStringList{"The selected Category was not deleted."};
        QTest::newRow("Cancel") << 1 << QStringList();
    }
    void deleteAskedWhileAnEarlierSaveFails()
    {
        QFETCH(int, button);
        QFETCH(QStringList, after);
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        const QStringList rows = Rows();
        QSemaphore go;
        FavesFileSaver::Instance().SetBeforeWrite([&] { go.acquire(); });
        // Button 1 is the default answer. The hook below sets its own answer for each question.
        TestUtils::AlertRecorder alerts(1);
        {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText("Later");
            d.SaveBtn->click();
        }
        Select("Later");
        QStringList asked;
        // The hook runs for each alert. The first is the delete question, asked while its event
        // loop runs. The held save is made to fail there, so Later is undone before the answer
        // comes back.
        Platform::SetAlertHook([&](const Platform::AlertRecord& r) {
            asked << r.message;
            if (asked.size() == 1) {
                TestUtils::FileSizeLimit limit(16);
                go.release(100);
                Landed();
            }
            return button;
        });
        window->ActionsFaves("Delete Favorite");
        FavesFileSaver::Instance().SetBeforeWrite({});
        // The category question comes first, then the failure. Answering Delete adds a notice that
        // nothing was deleted.
        QCOMPARE(asked, QStringList({"Are you sure you want to delete the selected Category?",
                                     "The Category could not be saved."}) + after);
        QCOMPARE(Rows(), rows);
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
        VerifyConsistent();
    }

    // A sheet open over the favourites when a failed save undoes changes
    // closes with the alert, which says so: what was typed in it is not lost
    // unseen. A new folder's sheet has nothing of the favourites and stays.
    void anOpenSheetClosesWithTheFailureAndIsNamed_data()
    {
        // Populate modes: 3 is Add Category, 4 is Edit Category, 1 is Add New Folder.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Add Category") << 3 << true;
        QTest::newRow("Edit Category") << 4 << true;
        QTest::newRow("Add New Folder") << 1 << false;
    }
    void anOpenSheetClosesWithTheFailureAndIsNamed()
    {
        QFETCH(int, mode);
        QFETCH(bool, closes);
        QSemaphore go;
        FavesFileSaver::Instance().SetBeforeWrite([&] { go.acquire(); });
        TestUtils::AlertRecorder alerts(0);
        {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText("Later");
            d.SaveBtn->click();
        }
        EditDirWin open(window.get());
        // The sheet is given the category and folder its mode works on before it is populated.
        open.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[1]");
        open.pntdir = home;
        open.Populate(mode);
        open.show();
        open.DirNameField->setText("Typed meanwhile");
        {
            TestUtils::FileSizeLimit limit(16);
            go.release(100);
            Landed();
        }
        FavesFileSaver::Instance().SetBeforeWrite({});
        QCOMPARE(open.isVisible(), !closes);
        QCOMPARE(Headlines(alerts), QString("The Category could not be saved."));
        const QString explanation = alerts.alerts.first().explanation;
        QVERIFY2(explanation.startsWith("The new Category \"Later\" was undone."), qPrintable(explanation));
        // The explanation names the closed sheet by its window title only when the sheet was
        // closed.
        QCOMPARE(explanation.contains("The \"" + open.windowTitle() + "\" window was closed"), closes);
        VerifyConsistent();
    }

    void addFavoriteTakesTheShownRow()
    {
        TestUtils::AlertRecorder alerts;
        int opened = 0;
        QString title, fieldName, kind, source;
        const auto peek = [&] {
            OnSheet([&](QDialog* sheet) {
                auto* fave = qobject_cast<EditFaveWin*>(sheet);
                ++opened;
                title = fave->windowTitle();
                fieldName = fave->FaveNameField->text();
                kind = fave->favekind;
                source = fave->SourceField->text();
                QCOMPARE(fave->CatMenu->currentIndex(), 0);
                fave->CancelBtn->click();
            });
        };
        // On the Favorites page nothing happens.
        Select("A");
        // On the Favorites page there is no row to add, so no sheet opens.
        window->ActionsFaves("Add Favorite");
        QCOMPARE(opened, 0);
        C().ThumbsList->AddThumbnail(home + "/pics", "folder", "Folder");
        C().MediaTabs->SetValue(0);
        C().ThumbsList->selectRow(C().ThumbsList->RowCount() - 1);
        peek();
        window->ActionsFaves("Add Favorite");
        QCOMPARE(opened, 1);
        QCOMPARE(title, QString("Add to Favorites"));
        // The sheet fills its name field with the folder's last path part and its kind with the
        // row's kind. Its source field shows the path cut short to the home folder's name.
        QCOMPARE(fieldName, QString("pics"));
        QCOMPARE(kind, QString("folder"));
        QCOMPARE(source, ".../" + QFileInfo(home).fileName() + "/pics");
        QVERIFY(alerts.alerts.isEmpty());
    }

    void editOpensTheRightSheet()
    {
        TestUtils::AlertRecorder alerts;
        QString shown;
        OnSheet([&](QDialog* sheet) {
            auto* fave = qobject_cast<EditFaveWin*>(sheet);
            shown = fave->SourceField->text() + '|' + fave->NotesField->toPlainText() + '|'
                + QString::number(fave->CatMenu->currentIndex());
            sheet->reject();
        });
        Select("E");
        window->ActionsFaves("Edit Favorite");
        // A favourite whose file is missing shows the relocate text in place of its source.
        // Category row 0 means the top level.
        QCOMPARE(shown, QString("File Not Found. Relocate File.|still here|0"));
        Select("Second");
        OnSheet([&](QDialog* sheet) {
            shown = qobject_cast<EditDirWin*>(sheet)->DirNameField->text();
            sheet->reject();
        });
        window->ActionsFaves("Edit Favorite");
        QCOMPARE(shown, QString("Second"));
        // Second is still selected, so the double click opens it.
        window->FavesLister_DoubleClick();
        Select("D");
        OnSheet([&](QDialog* sheet) {
            auto* fave = qobject_cast<EditFaveWin*>(sheet);
            shown = fave->NotesField->toPlainText() + '|' + QString::number(fave->CatMenu->currentIndex());
            sheet->reject();
        });
        window->ActionsFaves("Edit Favorite");
        // D lives in Second, the second category, so its sheet starts on category row 2.
        QCOMPARE(shown, QString("lost|2"));
    }

    void receiverMessages()
    {
        using QFDataCaster::Send;
        TestUtils::AlertRecorder alerts;
        const QStringList top = Rows();
        const QVariantList fave{"favorites/cat[1]/file[2]", "N", "image", "JPEG",
                                Platform::FileRefText(home + "/pics/a.jpg"), ".", "2024-01-01 00:00:00"};
        // The favourite's path is under cat[1] while the top level is shown, so the list does not
        // change.
        Send(200, fave); // another level than the shown one
        // An unknown message number changes nothing.
        Send(999, {"x"});
        QCOMPARE(Rows(), top);
        // A favourite whose path is at the top is added to the top's rows.
        Send(209, QVariantList{"favorites/file[4]"} + fave.mid(1));
        QCOMPARE(Rows().last(), QString("N=favorites/file[4]"));
        Select("First");
        window->FavesLister_DoubleClick();
        Send(200, fave);
        // Of the two messages carrying the same favourite, the shown category ends with a single N
        // row.
        Send(209, fave);
        QCOMPARE(Rows(), (QStringList{"F1=favorites/cat[1]/file[1]", "N=favorites/cat[1]/file[2]"}));
        // A new category joins the shown list, whatever level it shows.
        Send(210, {"favorites/cat[3]", "Third"});
        QCOMPARE(Rows().last(), QString("Third=favorites/cat[3]"));
        List()->selectRow(0);
        // The name goes to the selected row, F1.
        Send(211, {"Renamed"});
        QCOMPARE(Rows().first(), QString("Renamed=favorites/cat[1]/file[1]"));
        // A new folder joins the Browse list; one that is not there adds nothing.
        const int browse = C().ThumbsList->RowCount();
        QDir().mkpath(home + "/made");
        Send(101, {home + "/made"});
        // A folder that does not exist adds no row.
        Send(101, {home + "/not made"});
        QCOMPARE(C().ThumbsList->RowCount(), browse + 1);
        QCOMPARE(ListRows::RowFile(C().ThumbsList, browse), home + "/made");
        QVERIFY(alerts.alerts.isEmpty());
        // New preferences size the three lists.
        VaroGlobals::varothumbs = 0;
        // With varothumbs at 0, the first column of each of the three lists, and its row height,
        // become 42.
        Send(301, {0, 0, 0});
        for (ThumbBrowser* list : {C().ThumbsList, C().FavesLister, C().SearchLister}) {
            QCOMPARE(list->columnWidth(0), 42);
            QCOMPARE(list->verticalHeader()->defaultSectionSize(), 42);
        }
        // Closed, the window hears nothing more.
        window->Event_Close();
        // The close sets the quit request, which is reset so that later tests can run.
        Platform::ResetQuitRequest();
        Send(209, QVariantList{"favorites/file[9]"} + fave.mid(1));
        // The rows are still F1 renamed, N and Third.
        QCOMPARE(Rows().size(), 3);
    }

    // Rows of two levels at once (categories added while a category is
    // listed, the rows of a listing that stopped): each row is renumbered
    // against its own parent, whichever level is listed.
    void renumberingAfterARemovedRow_data()
    {
        // The rows are made by hand with the given paths. Removing one renumbers the rest through
        // UpdateFaveCats or UpdateFaveFiles, according to the removed row's kind. Each row is
        // renumbered against its own parent. Example: with cat[3] removed while cat[2] is listed,
        // cat[4] and cat[5] become cat[3] and cat[4], and cat[2]'s favourites stay.
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("category at the top")
            << "0"
            << QStringList{"favorites/cat[1]", "favorites/file[1]", "favorites/cat[2]", "favorites/file[2]",
                           "favorites/cat[3]"}
            << 2 << QStringList{"favorites/cat[1]", "favorites/file[1]", "favorites/file[2]", "favorites/cat[2]"};
        QTest::newRow("favourite before categories")
            << "0"
            << QStringList{"favorites/file[1]", "favorites/cat[1]", "favorites/file[2]", "favorites/cat[2]",
                           "favorites/file[3]"}
            << 0 << QStringList{"favorites/cat[1]", "favorites/file[1]", "favorites/cat[2]", "favorites/file[2]"};
        QTest::newRow("first of a category")
            << "favorites/cat[2]"
            << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]", "favorites/cat[2]/file[3]"}
            << 0 << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]"};
        // Removing the nested cat[1] renumbers only categories under cat[2], so the later cat[2]
        // becomes cat[1].
        QTest::newRow("nested category keeps its parent's step")
            << "favorites/cat[2]"
            << QStringList{"favorites/cat[2]/cat[1]", "favorites/cat[2]/file[1]", "favorites/cat[2]/cat[2]"}
            << 0 << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/cat[1]"};
        QTest::newRow("last row") << "0" << QStringList{"favorites/file[1]", "favorites/file[2]"} << 1
                                  << QStringList{"favorites/file[1]"};
        QTest::newRow("top categories added while a category is listed")
            << "favorites/cat[2]"
            << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]", "favorites/cat[3]",
                           "favorites/cat[4]", "favorites/cat[5]"}
            << 2
            << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]", "favorites/cat[3]",
                           "favorites/cat[4]"};
        QTest::newRow("a favourite of the listed category among added categories")
            << "favorites/cat[1]"
            << QStringList{"favorites/cat[1]/file[1]", "favorites/cat[1]/file[2]", "favorites/cat[2]",
                           "favorites/cat[3]"}
            << 0 << QStringList{"favorites/cat[1]/file[1]", "favorites/cat[2]", "favorites/cat[3]"};
        // The level is the top, but the rows are favourites of cat[3]. Removing file[1] renumbers
        // its siblings by their own parent.
        QTest::newRow("a listing that stopped, the level before kept")
            << "0"
            << QStringList{"favorites/cat[3]/file[1]", "favorites/cat[3]/file[2]", "favorites/cat[3]/file[3]"}
            << 0 << QStringList{"favorites/cat[3]/file[1]", "favorites/cat[3]/file[2]"};
    }
    void renumberingAfterARemovedRow()
    {
        QFETCH(QString, level);
        QFETCH(QStringList, paths);
        QFETCH(int, removed);
        QFETCH(QStringList, after);
        window->selfavecat = level;
        List()->DeleteAllRows();
        for (const QString& path : paths) {
            // A row is a category when the last step of its path starts with "cat".
            if (path.section('/', -1).startsWith("cat"))
                List()->AddFaveCat("c", path);
            else
                List()->AddFavorite(QString(), "f", "image", "JPEG", path, ".", "d");
        }
        // The kind and path are read before the row is removed, while the row still exists.
        const bool category = List()->Cell(removed, ThumbModel::KindCol) == "category";
        const QString path = List()->Cell(removed, ThumbModel::PathCol);
        ListRows::RemoveRow(List(), removed);
        if (category)
            window->UpdateFaveCats(path);
        else
            window->UpdateFaveFiles(path);
        QStringList got;
        for (int row = 0; row < List()->RowCount(); ++row)
            got << List()->Cell(row, ThumbModel::PathCol);
        QCOMPARE(got, after);
    }

    // Categories added with "+" while a category is listed, then deleted one
    // after the other: each delete removes the category of its row.
    void deletingCategoriesAddedInsideACategory()
    {
        TestUtils::AlertRecorder alerts(0);
        Select("Second");
        window->FavesLister_DoubleClick();
        for (const char* name : {"N1", "N2", "N3"}) {
            OnSheet([name](QDialog* sheet) {
                auto* dir = qobject_cast<EditDirWin*>(sheet);
                QVERIFY(dir);
                dir->DirNameField->setText(name);
                dir->SaveBtn->click();
            });
            // "+" adds a category at the top level, cat[3] to cat[5], and the new row joins the
            // category being shown.
            QTest::mouseClick(C().FNewListBtn, Qt::LeftButton, {}, QPoint(5, 5));
        }
        for (const char* name : {"N1", "N2"}) {
            Select(name);
            // Once N1 is gone, N2's row has already been renumbered to cat[3], so its deletion
            // reaches N2.
            window->ActionsFaves("Delete Favorite");
        }
        QCOMPARE(Rows(), (QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]",
                                      "G=favorites/cat[2]/file[3]", "N3=favorites/cat[3]"}));
        QStringList cats;
        for (pugi::xml_node cat : VaroGlobals::favesxml.document_element().children("cat"))
            cats << QString::fromUtf8(cat.attribute("name").value());
        QCOMPARE(cats, (QStringList{"First", "Second", "N3"}));
        QCOMPARE(FreshStart(), Memory());
    }

    // A category whose listing stopped at an unreadable favourite keeps the
    // level before as the listed one; deleting its rows still reaches each
    // row's own favourite.
    void deletingRowsOfAListingThatStopped()
    {
        window.reset();
        TestUtils::AlertRecorder alerts(0);
        Start("<cat name=\"X\">" + Fave("X1", "image", "JPEG", home + "/pics/a.jpg")
              + Fave("X2", "image", "JPEG", home + "/pics/a.jpg") + Fave("X3", "image", "JPEG", home + "/pics/a.jpg")
              + "<file name=\"Bad\" kind=\"image\" type=\"JPEG\"><location/><notes>.</notes><date>d</date></file>"
              + "</cat>");
        // Bad stops the listing of X, so the shown level stays the top while X's first three rows
        // are on view.
        Select("X");
        window->FavesLister_DoubleClick();
        QCOMPARE(window->selfavecat, QString("0"));
        for (const char* name : {"X1", "X2"}) {
            Select(name);
            window->ActionsFaves("Delete Favorite");
        }
        // X2, once renumbered to file[1], is deleted through its row.
        QCOMPARE(Rows(), QStringList{"X3=favorites/cat[1]/file[1]"});
        const pugi::xml_node cat = VaroGlobals::favesxml.document_element().child("cat");
        QCOMPARE(QString::fromUtf8(cat.child("file").attribute("name").value()), QString("X3"));
        // X3 and the unreadable Bad remain in the category.
        QCOMPARE(FavesDoc::CountChildren(cat, "file"), 2);
    }

    // A secondary click on a row selects it and pops the Favorites menu up,
    // without the notes or the file; the options button pops it up too.
    void contextualClickShowsMenuOnly()
    {
        TestUtils::AlertRecorder alerts;
        // Pending events are processed so the view is laid out and the cell's rectangle is valid.
        QCoreApplication::processEvents();
        const int row = RowNamed("E");
        const QRect cell = List()->visualRect(List()->model()->index(row, 1));
        QTest::mousePress(List()->viewport(), Qt::RightButton, {}, cell.center());
        QVERIFY(List()->selectionModel()->isRowSelected(row, {}));
        QVERIFY(window->FaveConMenu && window->FaveConMenu->isVisible());
        // A plain click on E would show its notes and raise the missing-file alert; a secondary
        // click does neither.
        QVERIFY(C().FaveNoteField->toPlainText().isEmpty());
        QVERIFY(alerts.alerts.isEmpty());
        QTest::mouseRelease(List()->viewport(), Qt::RightButton, {}, cell.center());
        window->FaveConMenu->close();
        QTest::mouseClick(C().FOptionsBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(window->FaveConMenu->isVisible());
        // With E still selected, the delete-favourite action is enabled.
        QVERIFY(window->FaveDelFile()->isEnabled());
        window->FaveConMenu->close();
    }

    void contextMenuAndEnabling()
    {
        window->BuildFaveCMenu();
        QStringList texts;
        for (QAction* a : window->FaveConMenu->actions())
            texts << (a->isSeparator() ? QString() : a->text());
        // A separator is recorded as an empty text, so the comparison checks where separators
        // fall.
        QCOMPARE(texts, (QStringList{"Edit Favorite", "Edit Category", "", "Open in", "Show in Finder", "",
                                     "Delete Favorite", "Delete Category", "", "Refresh List"}));
        QCOMPARE(window->FaveConMenu->actions().first(), window->FaveEditFile());
        Select("Second");
        // The enabled states are worked out again for the selected category: the category actions
        // are on, the favourite actions off, and Add Category stays on.
        window->Event_EnableMenuItems();
        QVERIFY(window->FaveEditCat()->isEnabled() && window->FaveDelCat()->isEnabled());
        QVERIFY(!window->FaveEditFile()->isEnabled() && !window->EditAddFave()->isEnabled());
        QVERIFY(window->FaveAddCat()->isEnabled());
    }
};

// This suite needs a GUI application, since it builds and shows the main window.
VARO_TEST_MAIN(TestFavesPage)
#include "test_favespage.moc"
