// The Search page of the main window: starting and stopping with the button
// and the Return key, the rows in the walk's order, the idle look after every
// end, the alerts, and what the results list does with a found row.
#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/itemlook.h"
#include "browser/commands/listrows.h"
#include "browser/search/namesearch.h"
#include "browser/search/searchscopes.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/progresswheel.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"
#include "ui/pictures/pictures.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSemaphore>
#include <atomic>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>

namespace {

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

bool SamePicture(const QPixmap& a, const char* name)
{
    return a.toImage() == Pictures::Named(QString::fromLatin1(name)).toImage();
}

} // namespace

class TestSearchPage : public QObject {
    Q_OBJECT
    std::unique_ptr<Varolune> window;
    QString home;
    QString volume;

    const MainControls& C() const { return window->Controls(); }
    SearchThread* Thread() const { return static_cast<SearchThread*>(C().SearchFilesThread); }

    // The found rows as paths relative to the home folder.
    QStringList Rows() const
    {
        QStringList out;
        for (int row = 0; row < C().SearchLister->RowCount(); ++row)
            out.append(QDir(home).relativeFilePath(ListRows::RowFile(C().SearchLister, row)));
        return out;
    }

    void Search(const QString& text, int scope)
    {
        C().SrchFilterMenu->setCurrentIndex(scope);
        C().SearchField->setText(text);
        QTest::keyClick(C().SearchField, Qt::Key_Return);
    }

    bool Searching() const { return VaroGlobals::varosearch && Thread()->IsRunning(); }

    // How long a walk of the test's few folders may take on a busy machine.
    static constexpr int kWalkMs = 30000;
    static constexpr int kEveryFolder = 100000;

    void WaitForEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!Thread()->IsRunning(), kWalkMs);
        QCoreApplication::processEvents();
    }

    // A walk held in a folder by `gate` is let go and ended when the test
    // ends, however it ends: one that failed half-way must not leave the
    // search waiting for ever in its clean-up.
    auto LetGoAtTheEnd(QSemaphore& gate, std::atomic<bool>* holding = nullptr)
    {
        return qScopeGuard([this, &gate, holding] {
            if (holding)
                *holding = false;
            gate.release(kEveryFolder);
            Thread()->Stop();
            Thread()->WaitForIdle();
        });
    }

    void VerifyIdleLook()
    {
        QVERIFY(!VaroGlobals::varosearch);
        QVERIFY(C().SearchArrows->isHidden());
        QCOMPARE(C().SearchStatus->text(), QString("Search Idle."));
        QVERIFY(SamePicture(C().SearchBtn->NormalPicture, "pbisearch"));
        QVERIFY(SamePicture(C().SearchBtn->PressedPicture, "pbisearchon"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        home = QFileInfo(QDir::homePath()).canonicalFilePath();
        volume = home + "/vol";
        // The walk's order: depth first, a folder's row before its contents,
        // each folder's items by name ignoring case.
        for (const char* file : {"Beach Trip/beach.png", "Beach Trip/notes beach.txt",
                                 "b/Zed beach.mov", "b/beach song.mp3", "Beach.jpg", "a.b.jpg",
                                 "axb.jpg", "x (1).png", "vol/beach vol.wav", "vol/sea.jpg"})
            Touch(home + '/' + file);
    }

    void init()
    {
        VaroGlobals::SetPrefDefaults();
        SearchScopes::SetVolumesHook([this] { return QList<VolumeInfo>{{volume, "ext4", "/dev/sdz1"}}; });
        window = std::make_unique<Varolune>();
        window->show();
        C().MediaTabs->SetValue(2);
    }

    void cleanup()
    {
        NameSearch::SetFolderHooks({});
        Thread()->Stop();
        Thread()->WaitForIdle();
        window.reset();
        SearchScopes::SetVolumesHook({});
        VaroGlobals::favesxml.reset();
        VaroGlobals::varosearch = false;
    }

    void openLook()
    {
        VerifyIdleLook();
        QCOMPARE(C().SrchFilterMenu->itemText(2), "Search " + volume);
    }

    // Only a text that is neither empty nor a single blank starts a search,
    // from the button as from the Return key; other keys start nothing and
    // still reach the field.
    void startRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<bool>("starts");
        QTest::newRow("empty, Return") << "" << true << false;
        QTest::newRow("empty, button") << "" << false << false;
        QTest::newRow("one blank, Return") << " " << true << false;
        QTest::newRow("two blanks, button") << "  " << false << true;
        QTest::newRow("text, Return") << "beach" << true << true;
    }
    void startRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, byReturn);
        QFETCH(bool, starts);
        C().SrchFilterMenu->setCurrentIndex(1);
        C().SearchField->setText(text);
        // Hold the walk at the first folder so the running look can be seen.
        QSemaphore gate;
        NameSearch::SetFolderHooks({[&gate](const QString&) { gate.acquire(); return true; }, {}});
        const auto letGo = LetGoAtTheEnd(gate);
        if (byReturn)
            QTest::keyClick(C().SearchField, Qt::Key_Return);
        else
            Q_EMIT C().SearchBtn->Action();
        QCOMPARE(bool(VaroGlobals::varosearch), starts);
        QCOMPARE(C().SearchArrows->isVisible(), starts);
        QVERIFY(SamePicture(C().SearchBtn->NormalPicture, starts ? "pbicancel" : "pbisearch"));
        QVERIFY(SamePicture(C().SearchBtn->PressedPicture, starts ? "pbicancelon" : "pbisearchon"));
        gate.release(kEveryFolder);
        WaitForEnd();
        VerifyIdleLook();
        QTest::keyClick(C().SearchField, Qt::Key_Z);
        QCOMPARE(C().SearchField->text(), text + "z");
    }

    // Rows come in the walk's order; pattern characters match themselves;
    // each scope searches its own place.
    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("home, walk order")
            << "BEACH" << 1
            << QStringList{"b/beach song.mp3", "b/Zed beach.mov", "Beach Trip", "Beach Trip/beach.png",
                           "Beach.jpg", "vol/beach vol.wav"};
        QTest::newRow("full stop") << "a.b" << 1 << QStringList{"a.b.jpg"};
        QTest::newRow("parentheses") << "(1)" << 1 << QStringList{"x (1).png"};
        QTest::newRow("volume") << "beach" << 2 << QStringList{"vol/beach vol.wav"};
        QTest::newRow("favourites") << "trip" << 0 << QStringList{"Beach.jpg"};
    }
    void finds()
    {
        QFETCH(QString, text);
        QFETCH(int, scope);
        QFETCH(QStringList, rows);
        VaroGlobals::favesxml.load_string(
            QString("<favorites><cat name='c'><file name='My trip' kind='image' type='JPEG'>"
                    "<location>%1</location></file></cat></favorites>")
                .arg(Platform::EncodeFileRef(home + "/Beach.jpg"))
                .toUtf8()
                .constData());
        Search(text, scope);
        WaitForEnd();
        QCOMPARE(Rows(), rows);
        VerifyIdleLook();
    }

    // The button stops a search at once and no later find reaches the list;
    // a new search started while the stopped one is still ending shows only
    // its own rows.
    void stopAndStartAgain()
    {
        QSemaphore held;
        std::atomic<bool> holding{true};
        std::atomic<int> reached{0};
        NameSearch::SetFolderHooks({[&](const QString& path) {
                                        if (holding && path.endsWith("/Beach Trip")) {
                                            ++reached;
                                            held.acquire();
                                        }
                                        return true;
                                    },
                                    {}});
        const auto letGo = LetGoAtTheEnd(held, &holding);
        Search("beach", 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(reached), 1, kWalkMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Rows().isEmpty(), kWalkMs);
        Q_EMIT C().SearchBtn->Action();
        VerifyIdleLook();
        QVERIFY(Thread()->IsRunning());  // still held inside a folder
        const QStringList atStop = Rows();
        held.release();
        WaitForEnd();
        QCOMPARE(Rows(), atStop);
        VerifyIdleLook();

        Search("beach", 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(reached), 2, kWalkMs);
        Q_EMIT C().SearchBtn->Action();
        Search("sea", 1);
        QVERIFY(Searching());
        holding = false;
        held.release(2);
        WaitForEnd();
        QCOMPARE(Rows(), QStringList{"vol/sea.jpg"});
        VerifyIdleLook();
    }

    // Found pictures whose thumbnails the cache holds come with them, looked
    // up off the GUI thread, which never waits on the cache during a search;
    // the others get theirs in the pass after the search.
    void cachedFindsComeWithTheirThumbnails()
    {
        const QString prefs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Varolune");
        QDir().mkpath(prefs);
        VaroThumbCache::CreateDB(prefs + QStringLiteral("/Thumbnail Cache.rsd"));
        QDir().mkpath(home + "/shots/sunset album");
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::darkYellow);
        for (const char* name : {"sunset 1.jpg", "sunset 2.jpg", "sunset 3.jpg"})
            QVERIFY(photo.save(home + "/shots/" + name, "JPG"));
        for (const char* name : {"sunset 1.jpg", "sunset 3.jpg"})
            QVERIFY(!VaroThumbCache::CreateThumb(home + "/shots/" + name, "image").isNull());

        const int waits = ThumbCacheOwner::GuiThreadWaits();
        Search("sunset", 1);
        WaitForEnd();
        QCOMPARE(Rows(), (QStringList{"shots/sunset 1.jpg", "shots/sunset 2.jpg", "shots/sunset 3.jpg",
                                      "shots/sunset album"}));
        const ThumbModel* model = C().SearchLister->Model();
        QCOMPARE(model->Row(0).state, int(ThumbRow::Cached));
        QCOMPARE(model->Row(1).state, int(ThumbRow::Pending));
        QCOMPARE(model->Row(2).state, int(ThumbRow::Cached));
        QCOMPARE(model->Row(3).state, int(ThumbRow::NoThumb));
        QCOMPARE(model->Picture(0).size(), QSize(70, 53));
        QCOMPARE(model->Picture(3).size(), QSize(64, 64));
        QTRY_COMPARE_WITH_TIMEOUT(model->Picture(1).size(), QSize(70, 53), kWalkMs);
        QCOMPARE(ThumbCacheOwner::GuiThreadWaits(), waits);
        QDir(home + "/shots").removeRecursively();
    }

    // A failed search and unreadable favourites are reported, and the page
    // still returns to its idle look.
    void failureAlerts_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("walk fails")
            << 1 << "An error occurred when listing the contents of this directory or volume."
            << "If you removed a disk or volume while running Varolune, select \"Refresh File Browser\" "
               "from the File Menu to resolve this issue. If the error persists, check for corrupt "
               "files or folders. ";
        QTest::newRow("favourites unreadable")
            << 0 << "Varolune cannot read the Favorites XML file."
            << "Please make sure that it is located in the Varolune folder in the Preferences directory.";
    }
    void failureAlerts()
    {
        QFETCH(int, scope);
        QFETCH(QString, message);
        QFETCH(QString, explanation);
        VaroGlobals::favesxml.load_string("<favorites><file name='beach' kind='image' type='JPEG'>"
                                          "<location/></file></favorites>");
        NameSearch::SetFolderHooks(
            {[](const QString&) -> bool { throw std::runtime_error("refused"); }, {}});
        TestUtils::AlertRecorder alerts;
        Search("beach", scope);
        WaitForEnd();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message, message);
        QCOMPARE(alerts.alerts.first().explanation, explanation);
        VerifyIdleLook();
    }

    // A click shows a file (a folder waits for the double click), a double
    // click enters a folder on the Browse page, a drag copies a media file
    // out; a row whose file is gone gives the selection alert.
    void rowGestures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<bool>("shown");  // the Search page is the shown page
        QTest::newRow("click folder") << "folder" << "click" << false << 0 << false << false << true;
        QTest::newRow("double click folder") << "folder" << "double" << false << 0 << true << false << true;
        QTest::newRow("double click gone folder") << "folder" << "double" << true << 1 << false << false << true;
        QTest::newRow("click picture") << "image" << "click" << false << 0 << false << false << true;
        QTest::newRow("click gone picture") << "image" << "click" << true << 1 << false << false << true;
        QTest::newRow("double click picture") << "image" << "double" << false << 0 << false << false << true;
        QTest::newRow("drag picture") << "image" << "drag" << false << 0 << false << true << true;
        QTest::newRow("drag gone picture") << "image" << "drag" << true << 1 << false << false << true;
        QTest::newRow("selection by code, page hidden") << "image" << "click" << true << 0 << false << false << false;
        QTest::newRow("drag folder") << "folder" << "drag" << false << 0 << false << false << true;
    }
    void rowGestures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, gesture);
        QFETCH(bool, gone);
        QFETCH(int, alerts);
        QFETCH(bool, entered);
        QFETCH(bool, dragged);
        QFETCH(bool, shown);
        if (!shown)
            C().MediaTabs->SetValue(1);
        const QString path = home + (kind == "folder" ? "/found folder" : "/found.jpg");
        if (kind == "folder")
            QDir().mkpath(path);
        else
            Touch(path);
        C().SearchLister->AddThumbnail(path, kind, kind == "folder" ? "Folder" : "JPEG");
        QStringList dropped;
        SetDragHook([&dropped](const QMimeData& data, int) {
            dropped.append(data.urls().value(0).toLocalFile());
            return int(Qt::CopyAction);
        });
        TestUtils::AlertRecorder recorder;
        const QString before = window->selthumbdir;
        // The click is the selection itself; the other gestures come after it.
        if (gesture != "click")
            C().SearchLister->selectRow(0);
        if (gone)
            QVERIFY(kind == "folder" ? QDir(path).removeRecursively() : QFile::remove(path));
        if (gesture == "click")
            C().SearchLister->selectRow(0);
        bool copied = false;
        if (gesture == "double")
            window->SearchLister_DoubleClick();
        else if (gesture == "drag")
            copied = window->SearchLister_DragRow(0);
        SetDragHook({});
        // The look at the item answers on its own thread: on a busy machine
        // it comes after the gesture, and what the gesture does with it.
        QTRY_VERIFY_WITH_TIMEOUT(!window->ItemLooks().Waiting(), kWalkMs);
        QCOMPARE(recorder.alerts.size(), alerts);
        QCOMPARE(C().MediaTabs->Value(), entered ? 0 : shown ? 2 : 1);
        QCOMPARE(window->selthumbdir, entered ? path : before);
        QCOMPARE(copied, dragged);
        QCOMPARE(dropped, dragged ? QStringList{path} : QStringList{});
        QDir(path).removeRecursively();
        QFile::remove(path);
    }

    // A secondary click on a row shows the Search menu, made of the menu
    // bar's own items.
    void contextualClickShowsMenu()
    {
        Touch(home + "/menu.jpg");
        C().SearchLister->AddThumbnail(home + "/menu.jpg", "image", "JPEG");
        QCoreApplication::processEvents();
        const QRect cell = C().SearchLister->visualRect(C().SearchLister->model()->index(0, 1));
        QTest::mousePress(C().SearchLister->viewport(), Qt::RightButton, {}, cell.center());
        QVERIFY(C().SearchLister->selectionModel()->isRowSelected(0, {}));
        QVERIFY(window->SearchConMenu);
        const QList<QAction*> entries = window->SearchConMenu->actions();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(0), window->EditAddFave());
        QVERIFY(entries.at(1)->isSeparator());
        QCOMPARE(entries.at(2), window->EditOpenIn());
        QCOMPARE(entries.at(3), window->EditShowLoc());
        QTest::mouseRelease(C().SearchLister->viewport(), Qt::RightButton, {}, cell.center());
        window->SearchConMenu->close();
        QFile::remove(home + "/menu.jpg");
    }
};

VARO_TEST_MAIN(TestSearchPage)
#include "test_searchpage.moc"
