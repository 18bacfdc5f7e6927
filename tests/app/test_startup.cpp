/*
 * Drives the application's start-up through Event_Open against a preferences folder that init
 * deletes before each test, so every test begins as a first start unless it writes files first.
 * Each test checks which files start-up creates or leaves untouched, which alerts the recorder
 * catches, the quit status, and whether a main window appears. The thumbnail cache is made on its
 * own thread, so checks on it retry, and cleanup waits for that thread before the next test
 * empties the folder. Helpers write files with their parent folders, make desktop entries to stand
 * for applications, and look inside the cache's SQLite file for its table.
 */
#include "app/prefstable.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"
#include "platform/quit.h"
#include "testutils/filebytes.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"
#include "browser/thumbs/thumbcacheowner.h"
#include <QThread>
#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace VaroGlobals;

namespace {
// These alert texts are the ones start-up shows when a preferences file or the folder cannot be
// used.
const QString kPrefsAlert = "Varolune Preferences could not be opened or saved.";
const QString kPrefsExplanation = "Please check your user permissions and try running Varolune again.";
// The exact bytes a first start writes for an empty favourites list and an empty externals list.
const QByteArray kFavesSkeleton =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n</favorites>";
const QByteArray kExternalsSkeleton =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mmapps>\n</mmapps>";

// The path of the named item inside the preferences folder.
QString Item(const char* name) { return PrefsFolderItem(QString::fromUtf8(name)); }

using TestUtils::ReadAll;

// Makes the parent folders first. A failed open records the failure and returns from this helper
// only; the caller goes on.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A desktop entry with the given display name; returns its path.
QString MakeApp(const QString& file, const QString& name)
{
    // The entry lies under home/apps, and its Exec line runs a command that always succeeds. The
    // display name is what the externals list is keyed by.
    const QString path = QDir::homePath() + "/apps/" + file;
    Write(path, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\n");
    return path;
}

QByteArray AppEntry(const QString& path)
{
    // An externals-list entry: the encoded file reference of the path inside an app element.
    return "<app>" + Platform::EncodeFileRef(path).toUtf8() + "</app>";
}

// Only the message texts, in the order shown; kinds and explanations are checked separately where
// they matter.
QStringList Messages(const TestUtils::AlertRecorder& recorder)
{
    QStringList texts;
    for (const Platform::AlertRecord& alert : recorder.alerts)
        texts << alert.message;
    return texts;
}

// Opens the file under a connection named "probe" inside an inner scope. The database and query
// handles are destroyed before removeDatabase, which Qt requires for a connection that is still
// referenced. A file that will not open, or has no Thumbs table, gives false.
bool HasThumbsTable(const QString& file)
{
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            found = query.exec("SELECT name FROM sqlite_master WHERE type='table' AND name='Thumbs'")
                && query.next();
        }
    }
    QSqlDatabase::removeDatabase("probe");
    return found;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A FIFO's feeder whose reader went away gets an error, not the signal.
        std::signal(SIGPIPE, SIG_IGN);
        // With quitting on the last closed window turned off, closing windows between tests does
        // not end the test process.
        QVERIFY(App());
        App()->setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        Platform::ResetQuitRequest();
        // With no folder left behind, Event_Open meets the state of a first start.
        QDir(PrefsFolder()).removeRecursively();
    }

    void cleanup()
    {
        Platform::ResetQuitRequest();
        // The cache a start opens on its own thread is let finish before
        // the next test empties the folder it lies in.
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
    }

    void firstStartCreatesFolderAndFiles()
    {
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        QCOMPARE(Messages(recorder), QStringList());
        QVERIFY(!Platform::QuitRequested());

        // Favourites and externals must match the skeletons byte for byte.
        QCOMPARE(ReadAll(Item(FavesFileName)), kFavesSkeleton);
        QCOMPARE(ReadAll(Item(ExternalsFileName)), kExternalsSkeleton);
        // After SetPrefDefaults, PrefsFileText gives the text of the default values, so the file
        // written must be exactly the defaults.
        SetPrefDefaults();
        QCOMPARE(ReadAll(Item(PrefsFileName)), PrefsFileText());
        // The cache is made on its own thread, so its table is polled for rather than expected at
        // once.
        QTRY_VERIFY(HasThumbsTable(Item(ThumbCacheFileName)));
        QVERIFY(QFileInfo(Item("Thumbnails")).isDir());
        QCOMPARE(QString(favesxml.document_element().name()), QString("favorites"));
        QVERIFY(favesxml.document_element().first_child().empty());
        QVERIFY(externaldict.isEmpty());

        Varolune* window = App()->MainWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Varolune"));
        // Default geometry: top 100, left 30, width 700, height 506.
        QCOMPARE(QList<int>({window->Top(), window->Left(), window->Width(), window->Height()}),
                 QList<int>({100, 30, 700, 506}));
        QCOMPARE(window->selthumbdir, QDir::homePath());
        QCOMPARE(window->selthumbkind, QString("folder"));
        const QImage look = window->centralWidget()->grab().toImage();
        // The middle of an empty window shows the flat grey 221,221,221.
        QCOMPARE(look.pixelColor(look.width() / 2, look.height() / 2), QColor(221, 221, 221));
    }

    // A later start reads the three files and writes none of them.
    void secondStartWritesNothing()
    {
        // A first open creates the folder and files, which are then replaced with known text.
        App()->Event_Open();
        const QByteArray prefs = "<?xml version=\"1.0\"?>\n<preferences>\n <timer nval=\"12\"/>"
                                 "<wtop nval=\"120\"/><wleft nval=\"30\"/><width nval=\"760\"/>"
                                 "<height nval=\"450\"/><bass nval=\"-256\"/></preferences>";
        const QByteArray faves = "<favorites><cat name=\"Trips\"/></favorites>";
        Write(Item(PrefsFileName), prefs);
        Write(Item(FavesFileName), faves);
        Write(Item(ExternalsFileName), "<mmapps/>");
        // Times set a day back make any rewrite visible, even one of the same bytes.
        const QDateTime past = QDateTime::currentDateTime().addDays(-1);
        for (const char* name : {PrefsFileName, FavesFileName, ExternalsFileName}) {
            QFile file(Item(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        }

        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        QCOMPARE(Messages(recorder), QStringList());
        QCOMPARE(ReadAll(Item(PrefsFileName)), prefs);
        QCOMPARE(ReadAll(Item(FavesFileName)), faves);
        QCOMPARE(ReadAll(Item(ExternalsFileName)), QByteArray("<mmapps/>"));
        for (const char* name : {PrefsFileName, FavesFileName, ExternalsFileName})
            QCOMPARE(QFileInfo(Item(name)).lastModified(), past);
        // Timer 12 and bass -256 come from the file. Volume, which the file leaves out, is
        // expected at 128.
        QCOMPARE(QList<int>({varotimer, varobass, varovolume}), QList<int>({12, -256, 128}));
        QCOMPARE(QString(favesxml.document_element().first_child().attribute("name").value()),
                 QString("Trips"));
        Varolune* window = App()->MainWindow();
        QCOMPARE(QList<int>({window->Top(), window->Left(), window->Width(), window->Height()}),
                 QList<int>({120, 30, 760, 450}));
    }

    // A broken favourites or preferences file ends start-up in the caution
    // alert, with no main window and the file left as it was.
    void brokenFileEndsStartup_data()
    {
        QTest::addColumn<QByteArray>("faves");
        QTest::addColumn<QByteArray>("prefs"); // empty: no file
        QTest::addColumn<bool>("prefsWritten");
        // For the favourites rows no preferences file is written beforehand, and none may exist
        // afterwards: broken favourites stop start-up before a preferences file is made.
        QTest::newRow("favourites") << QByteArray("<favorites><cat></favorites>") << QByteArray()
                                    << false;
        QTest::newRow("favourites empty") << QByteArray(" ") << QByteArray() << false;
        QTest::newRow("preferences") << kFavesSkeleton << QByteArray("<preferences><timer") << true;
        // Not XML, though a forgiving parser would load them.
        const QByteArray loose[][2] = {
            {"two roots", "<favorites/><favorites/>"},
            {"text after the root", "<favorites/>trailing"},
            {"repeated attribute", "<favorites><cat name=\"a\" name=\"b\"/></favorites>"},
            {"unknown entity", "<favorites><cat name=\"&nope;\"/></favorites>"},
            {"< in an attribute", "<favorites><cat name=\"a<b\"/></favorites>"},
            {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><favorites><cat name=\"Caf\xe9\"/></favorites>"},
            {"entity from outside",
             "<!DOCTYPE favorites [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><favorites><cat name=\"x\">&e;</cat></favorites>"},
        };
        // Each row's name is prefixed "favourites: ", and no preferences file is written
        // beforehand.
        for (const auto& row : loose)
            QTest::newRow(("favourites: " + row[0]).constData()) << row[1] << QByteArray() << false;
        QTest::newRow("preferences: two roots")
            << kFavesSkeleton << QByteArray("<preferences/><preferences/>") << true;
    }
    void brokenFileEndsStartup()
    {
        QFETCH(QByteArray, faves);
        QFETCH(QByteArray, prefs);
        QFETCH(bool, prefsWritten);
        Write(Item(FavesFileName), faves);
        if (!prefs.isEmpty())
            Write(Item(PrefsFileName), prefs);
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        // Exactly one caution alert with the preferences texts, no main window, and quit status 1.
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].kind, Platform::AlertRecord::Caution);
        QCOMPARE(recorder.alerts[0].message, kPrefsAlert);
        QCOMPARE(recorder.alerts[0].explanation, kPrefsExplanation);
        QVERIFY(!App()->MainWindow());
        QCOMPARE(Platform::QuitStatus(), 1);
        // Both files keep their bytes, and the externals list and cache are never created.
        QCOMPARE(ReadAll(Item(FavesFileName)), faves);
        QCOMPARE(QFileInfo::exists(Item(PrefsFileName)), prefsWritten);
        if (prefsWritten)
            QCOMPARE(ReadAll(Item(PrefsFileName)), prefs);
        QVERIFY(!QFileInfo::exists(Item(ExternalsFileName)));
        QVERIFY(!QFileInfo::exists(Item(ThumbCacheFileName)));
    }

    // A cache file that is no database: one plain message, after its beep,
    // and start-up goes on with a fresh cache, the old file kept aside.
    void brokenCacheBeepsAndIsReplaced()
    {
        // 2048 bytes of 'x' cannot be read as an SQLite database.
        const QByteArray junk(2048, 'x');
        Write(Item(ThumbCacheFileName), junk);
        TestUtils::AlertRecorder recorder;
        const int beeps = Platform::BeepCount();
        App()->Event_Open();
        // The message may come after Event_Open returns, since the cache is opened on its own
        // thread, so its arrival is polled for.
        QTRY_COMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].kind, Platform::AlertRecord::Message);
        QVERIFY2(recorder.alerts[0].message.startsWith("Could not find or create Thumbs table: "),
                 qPrintable(recorder.alerts[0].message));
        // Exactly one beep for the one message.
        QCOMPARE(Platform::BeepCount() - beeps, 1);
        QVERIFY(App()->MainWindow());
        QVERIFY(HasThumbsTable(Item(ThumbCacheFileName)));
        // The old bytes are kept unchanged under the cache's name plus ".broken", and a fresh
        // cache with its table takes the original name.
        QCOMPARE(ReadAll(Item(ThumbCacheFileName) + ".broken"), junk);
    }

    // The cache file is made on the cache's own thread while the window is
    // built: a disk slow to make it never holds the window back, and the
    // cache is there once the disk is done.
    void windowComesWhileTheCacheIsMade()
    {
        // The hook holds the cache's creation until held is cleared, or until 500 waits of 10 ms,
        // 5 seconds, have passed.
        std::atomic<bool> held{true};
        std::atomic<bool> made{false};
        ThumbCacheOwner::SetOpenHook([&held, &made] {
            // Let go in the end in any case, so that a start that waits for
            // the cache fails the test instead of hanging it.
            for (int i = 0; i < 500 && held.load(); ++i)
                QThread::msleep(10);
            made.store(true);
        });
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        // Read at once after Event_Open. If start-up had waited for the cache, made would already
        // be true.
        const bool builtWhileHeld = !made.load();
        held.store(false);
        // The hook is removed before any check, so a failing check, which returns from the test,
        // cannot leave it installed.
        ThumbCacheOwner::SetOpenHook({});
        QVERIFY(builtWhileHeld);
        QVERIFY(App()->MainWindow() && App()->MainWindow()->isVisible());
        QTRY_VERIFY(HasThumbsTable(Item(ThumbCacheFileName)));
        QCOMPARE(Messages(recorder), QStringList());
    }

    // The preferences folder cannot be made (a file stands in its place).
    void unusableFolderEndsStartup()
    {
        // A plain file at the folder's path keeps the folder from being made.
        Write(PrefsFolder(), "not a folder");
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        QCOMPARE(Messages(recorder), QStringList{kPrefsAlert});
        QVERIFY(!App()->MainWindow());
        QCOMPARE(Platform::QuitStatus(), 1);
        // The test removes its own file in the folder's place, leaving the path clear for the next
        // test.
        QVERIFY(QFile::remove(PrefsFolder()));
    }

    // The program's own files are read only when they are regular files of
    // a size a real one has. A FIFO in place of one of them must not hold
    // start-up (its writer here would give well-formed text to a reader that
    // waited for it); a file past the bound is not read, however well-formed.
    // Either ends start-up with the alert for a file that cannot be read, and
    // the file stays as it was.
    void unreadableOwnFileEndsStartup_data()
    {
        // Two rows for each of the three files: a FIFO in its place, and a file one byte over the
        // size bound.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("alert");
        const QString invalid = "Varolune cannot read the Externals List.xml file. "
                                "Please make sure that it is a valid Varolune XML file.";
        const QString files[][2] = {{FavesFileName, "favorites"}, {PrefsFileName, "preferences"},
                                    {ExternalsFileName, "mmapps"}};
        for (const auto& [file, root] : files) {
            // The smallest well-formed file of each kind, for example "<mmapps></mmapps>".
            const QByteArray text = "<" + root.toUtf8() + "></" + root.toUtf8() + ">";
            // A bad externals list gets its own text. The other two files get the preferences
            // alert.
            const QString alert = file == ExternalsFileName ? invalid : kPrefsAlert;
            QTest::newRow(qPrintable(file + ", a FIFO")) << file << true << text << alert;
            QTest::newRow(qPrintable(file + ", too large")) << file << false << text << alert;
        }
    }
    void unreadableOwnFileEndsStartup()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        QFETCH(QByteArray, text);
        QFETCH(QString, alert);
        const QString path = PrefsFolderItem(name);
        QVERIFY(QDir().mkpath(PrefsFolder()));
        std::thread feeder;
        if (fifo) {
            // A FIFO with owner-only access takes the file's place.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            // The feeder blocks in open until some reader opens the FIFO, then writes well-formed
            // text. Start-up must never be that reader.
            feeder = std::thread([path, text] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), size_t(text.size()));
                    ::close(fd);
                }
            });
        } else {
            // Blanks inside the root: well-formed, and one byte past the bound.
            const qsizetype close = text.indexOf("</");
            // Worked example: for "<mmapps></mmapps>" (17 bytes), close is 8, so MaxFileBytes+1-17
            // blanks go between the tags, making MaxFileBytes+1 bytes in all.
            Write(path, text.left(close) + QByteArray(XmlFile::MaxFileBytes + 1 - text.size(), ' ')
                            + text.mid(close));
        }
        // Size and time are read before start-up, to show afterwards that the file was not
        // rewritten.
        const qint64 size = QFileInfo(path).size();
        const QDateTime modified = QFileInfo(path).lastModified();
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        if (fifo) {
            // Lets a feeder still waiting for a reader go.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // Joined while the non-blocking reader is still open, so the feeder's open has
            // returned; the reader is closed only after that.
            feeder.join();
            ::close(fd);
        }
        QCOMPARE(Messages(recorder), QStringList{alert});
        QVERIFY(!App()->MainWindow());
        QCOMPARE(Platform::QuitStatus(), 1);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // A FIFO stays a FIFO and a regular file stays regular; start-up replaced neither.
        QCOMPARE(S_ISFIFO(st.st_mode), fifo);
        if (!fifo) { // the feeder's late write touches a FIFO's time
            QCOMPARE(qint64(st.st_size), size);
            QCOMPARE(QFileInfo(path).lastModified(), modified);
        }
        QFile::remove(path);
    }

    void externalList_data()
    {
        // Inside the root: @A@, @B@, @C@ are app entries for three applications,
        // #A# and #C# their bare references, @G@ an entry for a file that is gone.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("dictionary"); // "name=file" in key order
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("quits");
        const QString bad = "An Application location from the Externals List could not be read or is not valid.";
        const QString located = "Varolune cannot read the Externals List.xml file. "
                                "Please make sure that it is located in the Varolune Preferences folder.";
        const QString invalid = "Varolune cannot read the Externals List.xml file. "
                                "Please make sure that it is a valid Varolune XML file.";
        // A and C both show the name Viewer, so the later entry, C, owns the key.
        QTest::newRow("two of one name: the later wins")
            << QByteArray("@A@@C@") << QStringList{"Viewer=c/viewer.desktop"} << QStringList() << false;
        // A reference that does not resolve and an app holding an element instead of text each
        // give the bad-location message, and the entries around them still load.
        QTest::newRow("reference that does not resolve")
            << QByteArray("@A@<app>bm90IGEgZmlsZSB1cmw=</app><app><x/></app>@B@")
            << QStringList{"Player=player.desktop", "Viewer=viewer.desktop"}
            << QStringList{bad, bad} << false;
        // Only app elements count, whatever their case. Their content is read as a reference,
        // while references inside other elements, and comments, are ignored.
        QTest::newRow("only app elements, names ignore case")
            << QByteArray("<!-- c --><tool>@G@</tool>@B@<other>#A#</other><APP>#C#</APP>")
            << QStringList{"Player=player.desktop", "Viewer=c/viewer.desktop"} << QStringList() << false;
        // An empty app ends the reading with the location message and a quit. Only the entry
        // before it is kept.
        QTest::newRow("app without content")
            << QByteArray("@A@<app/>@B@") << QStringList{"Viewer=viewer.desktop"}
            << QStringList{located} << true;
        QTest::newRow("app of blanks only")
            << QByteArray("@A@<app> </app><app>\n\t</app>@B@")
            << QStringList{"Player=player.desktop", "Viewer=viewer.desktop"}
            << QStringList{bad, bad} << false;
        // A list that is not well-formed loads nothing, shows the invalid-file message and ends
        // start-up.
        QTest::newRow("not well-formed")
            << QByteArray("@A@<app>") << QStringList() << QStringList{invalid} << true;
        QTest::newRow("repeated attribute")
            << QByteArray("<app a=\"1\" a=\"2\">x</app>") << QStringList() << QStringList{invalid} << true;
        // An entry whose file is gone is kept, keyed by its file name instead of a display name.
        QTest::newRow("missing application is kept")
            << QByteArray("@G@") << QStringList{"gone.desktop=gone.desktop"} << QStringList() << false;
    }
    void externalList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, dictionary);
        QFETCH(QStringList, messages);
        QFETCH(bool, quits);
        const QString apps = QDir::homePath() + "/apps/";
        const QString a = MakeApp("viewer.desktop", "Viewer");
        const QString b = MakeApp("player.desktop", "Player");
        const QString c = MakeApp("c/viewer.desktop", "Viewer");
        // The placeholders become real entries and references for the desktop entries made above.
        body.replace("@A@", AppEntry(a)).replace("@B@", AppEntry(b)).replace("@C@", AppEntry(c));
        body.replace("#A#", Platform::EncodeFileRef(a).toUtf8());
        body.replace("#C#", Platform::EncodeFileRef(c).toUtf8());
        body.replace("@G@", AppEntry(apps + "gone.desktop"));
        // A first open makes the folder and skeleton files. The list is then overwritten and the
        // quit request cleared, so the second open's result stands alone.
        App()->Event_Open();
        Write(Item(ExternalsFileName), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mmapps>" + body + "</mmapps>");
        Platform::ResetQuitRequest();

        TestUtils::AlertRecorder recorder;
        const int beeps = Platform::BeepCount();
        App()->Event_Open();
        QStringList entries;
        // Each entry becomes "name=file" with the apps folder removed, for example
        // "Viewer=c/viewer.desktop".
        for (auto it = externaldict.cbegin(); it != externaldict.cend(); ++it)
            entries << it.key() + "=" + QString(it.value()).remove(apps);
        QCOMPARE(entries, dictionary);
        QCOMPARE(Messages(recorder), messages);
        // One beep for each message, and every alert is a plain message, not a caution.
        QCOMPARE(Platform::BeepCount() - beeps, messages.size());
        for (const Platform::AlertRecord& alert : recorder.alerts)
            QCOMPARE(alert.kind, Platform::AlertRecord::Message);
        QCOMPARE(Platform::QuitRequested(), quits);
        // A main window exists exactly when start-up did not quit.
        QCOMPARE(App()->MainWindow() != nullptr, !quits);
        if (quits)
            QCOMPARE(Platform::QuitStatus(), 1);
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestStartup)
#include "test_startup.moc"
