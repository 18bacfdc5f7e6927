// Which folder the main window's Browse page lists, and that changing it
// quickly, going up, choosing one or cancelling always ends with one folder's
// rows, whole.
#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "browser/commands/itemlook.h"
#include "browser/listing/browselisting.h"
#include "browser/listing/choosefolder.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/search/searchscopes.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "platform/folders.h"
#include "testutils/answergap.h"
#include "testutils/alertrecorder.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "browser/fixtures/thumbfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <memory>

// Drives a whole Varolune window with no real dialog: the choose-folder hook records each request
// and hands back answer, and init builds a fresh window and alert recorder before each test
// function, so no listing carries over from one to the next.
class TestBrowseFolders : public QObject {
    Q_OBJECT
    std::unique_ptr<Varolune> window;
    // Created before the window in init and reset after it in cleanup, so it exists for the
    // window's whole life.
    std::unique_ptr<TestUtils::AlertRecorder> alerts;
    // Every request the window makes to the choose-folder hook, in order; the tests count them to
    // tell whether the dialog opened.
    QList<ChooseFolderRequest> requests;
    QString answer;  // what the choose-folder dialog returns
    // Sandbox folder under the test home holding big1, big2 and last; set once in initTestCase.
    QString m_root;

    // Only joins the path and creates nothing, so names such as nowhere and gone/away stay missing
    // on disk.
    QString Dir(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    // QVERIFY inside a void helper returns only from the helper; a failed write still fails the
    // test, but the caller goes on.
    static void Touch(const QString& path, const QByteArray& bytes = {})
    {
        QVERIFY(ThumbFixtures::WriteBytes(path, bytes));
    }

    // A folder big enough that its listing is still running when the next
    // change comes: many zero-byte pictures and sounds, which also must not
    // break anything.
    void MakeBigFolder(const QString& path, int n)
    {
        QDir().mkpath(path);
        for (int i = 0; i < n; ++i) {
            // Four-digit zero padding, such as i = 7 giving p0007.jpg, keeps name order equal to
            // number order; n = 400 gives 800 files, the row count openFolder expects when big1
            // lists to its end.
            Touch(path + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            Touch(path + QStringLiteral("/s%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        }
    }

    // Column 1 of each row of the thumbnail list, top to bottom, holds the item name.
    QStringList Names() const
    {
        QStringList names;
        for (int r = 0; r < window->Controls().ThumbsList->RowCount(); ++r)
            names << window->Controls().ThumbsList->Cell(r, 1);
        return names;
    }

    // -1 when no row carries that name.
    int RowNamed(const QString& name) const { return int(Names().indexOf(name)); }

    QString Label() const { return window->Controls().ThumbsDirLabel->text(); }
    // Row 0 of the properties list holds the folder name and row 1 the item count.
    QString Prop(int row) const { return window->Controls().FilePropsList->Cell(row, 1); }

    // Polls until the window reports no listing running, 30 s by default; it returns false on
    // timeout, so callers wrap it in QVERIFY.
    bool WaitListed(int timeout = 30000)
    {
        return QTest::qWaitFor([&] { return !window->ListingRunning(); }, timeout);
    }

    // Lists `folder` to the end, as entering it from a list does.
    void ListFully(const QString& folder)
    {
        window->LoadMediaFile(folder, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        // The folder is looked at first, on a thread of its medium.
        QTRY_COMPARE_WITH_TIMEOUT(Label(), QFileInfo(folder).fileName(), 30000);
        // Waiting on the label first matters because the listing follows the look; before the look
        // answers, no listing may be running yet and WaitListed would return at once.
        QVERIFY(WaitListed());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Windows are created and destroyed for each test, so closing one must not end the
        // application.
        qApp->setQuitOnLastWindowClosed(false);
        QDir().mkpath(VaroGlobals::PrefsFolder());
        // The thumbnail cache database must exist in the prefs folder before any window lists
        // thumbnails.
        VaroThumbCache::CreateDB(VaroGlobals::PrefsFolder() + QStringLiteral("/Thumbnail Cache.rsd"));
        m_root = TestUtils::SandboxHome() + QStringLiteral("/browse");
        // The last folder of quick changes holds input that must not break
        // the listing, beside ordinary items.
        const QString last = Dir(QStringLiteral("last"));
        // mkpath on last/Album also makes last.
        QDir().mkpath(last + QStringLiteral("/Album"));
        QVERIFY(ThumbFixtures::WriteJpeg(last + QStringLiteral("/photo.jpg"), 300, 200));
        Touch(last + QStringLiteral("/empty.jpg"));
        Touch(last + QStringLiteral("/words.jpg"), "not a picture at all");
        // A PNG header claiming 30000 by 30000 pixels with nothing after it.
        QVERIFY(ThumbFixtures::WritePngHeaderOnly(last + QStringLiteral("/cut.png"), 30000, 30000));
        Touch(last + QStringLiteral("/readme.txt"), "text");
        Touch(last + QStringLiteral("/.secret.jpg"));
        // A symbolic link that names itself; the expected names show it gets no row.
        QFile::link(last + QStringLiteral("/loop"), last + QStringLiteral("/loop"));
        MakeBigFolder(Dir(QStringLiteral("big1")), 400);
        MakeBigFolder(Dir(QStringLiteral("big2")), 400);
        // Album/.hidden serves as a hidden folder that openFolder and
        // nothingToShowForgetsTheShownItem expect never to be browsed.
        QDir().mkpath(Dir(QStringLiteral("last/Album/.hidden")));
        SetChooseFolderHook([this](const ChooseFolderRequest& r) {
            requests << r;
            return answer;
        });
    }

    // Clears the hook so nothing calls the lambda that captures this object once the tests end.
    void cleanupTestCase() { SetChooseFolderHook({}); }

    void init()
    {
        VaroGlobals::SetPrefDefaults();
        alerts = std::make_unique<TestUtils::AlertRecorder>();
        window = std::make_unique<Varolune>();
        requests.clear();
        answer.clear();
    }

    void cleanup()
    {
        // The window goes before the recorder, the reverse of the order init made them in.
        window.reset();
        alerts.reset();
        // The mounted openFolder row sets a volumes hook; clearing it here lets later rows see the
        // real volumes again.
        SearchScopes::SetVolumesHook({});
    }

    void startUpListsTheHomeFolder()
    {
        const QString home = Platform::HomeFolder();
        // Written into the real home folder, where the sandbox root also lives, so the home
        // listing holds both beach.jpg and browse.
        QVERIFY(ThumbFixtures::WriteJpeg(home + QStringLiteral("/beach.jpg"), 64, 48));
        window->LoadDefaultThumbs();
        // The home folder is looked at first, on a thread of its medium.
        QTRY_COMPARE_WITH_TIMEOUT(Label(), QFileInfo(home).fileName(), 30000);
        QVERIFY(WaitListed());
        QCOMPARE(window->selthumbdir, home);
        QCOMPARE(window->selthumbkind, QStringLiteral("folder"));
        QVERIFY(Names().contains(QStringLiteral("beach.jpg")));
        QVERIFY(Names().contains(QStringLiteral("browse")));
        QCOMPARE(Label(), QFileInfo(home).fileName());
        QCOMPARE(window->Controls().FilePropsList->Cell(1, 0), QStringLiteral("Items: "));
        // The count takes hidden and system entries too, so the item-count row counts every entry
        // of the folder, not only the listed rows.
        const int items = int(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot).size());
        QCOMPARE(Prop(1), QString::number(items));
    }

    void missingHomeListsNothing()
    {
        ListFully(Dir(QStringLiteral("last")));
        const QStringList before = Names();
        const QByteArray home = qgetenv("HOME");
        const QString gone = Dir(QStringLiteral("no-such-home"));
        // HOME points at a missing folder only for the one call and is restored at once. The
        // window keeps the missing path as selthumbdir, while the rows and label of last remain.
        qputenv("HOME", gone.toUtf8());
        window->LoadDefaultThumbs();
        qputenv("HOME", home);
        QVERIFY(WaitListed());
        QCOMPARE(window->selthumbdir, gone);
        QCOMPARE(Names(), before);
        QCOMPARE(Label(), QStringLiteral("last"));
    }

    void quickChangesEndWithTheLastFolderOnly_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("entered twice while listing")
            << QStringList{QStringLiteral("big1"), QStringLiteral("big2"), QStringLiteral("last")};
        QTest::newRow("same folder again") << QStringList{QStringLiteral("last"), QStringLiteral("last")};
        // Any step beginning with up presses Back, and the rest of its text is not read. Traced:
        // last/Album, big1, Back from big1 to the sandbox root, last/Album again, then Back to
        // last, which is the folder the test expects at the end.
        QTest::newRow("back while listing")
            << QStringList{QStringLiteral("last/Album"), QStringLiteral("big1"), QStringLiteral("up:big1"),
                           QStringLiteral("last/Album"), QStringLiteral("up")};
    }

    void quickChangesEndWithTheLastFolderOnly()
    {
        QFETCH(QStringList, steps);
        for (const QString& step : steps) {
            if (step.startsWith(QStringLiteral("up")))
                window->ThumbsBackBtn_Action();
            else
                window->LoadMediaFile(Dir(step), QStringLiteral("folder"), QStringLiteral("Folder"), false,
                                      false);
            // The next click comes once the folder (or its parent) has been
            // looked at, as a user sees it before clicking again; a busy
            // machine may answer the look later than the click.
            QVERIFY(QTest::qWaitFor([&] { return !window->ItemLooks().Waiting(); }, 30000));
            // A short pause between steps, after the look answered, so each change lands while the
            // previous listing is still running.
            QTest::qWait(5);
        }
        QVERIFY(WaitListed());
        QCOMPARE(window->selthumbdir, Dir(QStringLiteral("last")));
        // Name order ignoring case; hidden items, text files and the link
        // loop are passed over; broken pictures keep their rows.
        QCOMPARE(Names(), (QStringList{"Album", "cut.png", "empty.jpg", "photo.jpg", "words.jpg"}));
        QCOMPARE(Label(), QStringLiteral("last"));
        QCOMPARE(Prop(0), QStringLiteral("last"));
        // The count takes every entry of last: the five rows plus .secret.jpg, readme.txt and
        // loop, so 8 against 5 rows.
        QCOMPARE(Prop(1), QString::number(QDir(Dir(QStringLiteral("last")))
                                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot)
                                              .size()));
    }

    void backButton_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");  // empty: the choose-folder dialog opens
        // Back from last/Album with kind volume reaches last, and the kind stays volume.
        QTest::newRow("sub-folder keeps its kind")
            << Dir(QStringLiteral("last/Album")) << "volume" << Dir(QStringLiteral("last"));
        // Neither / nor gone/away has a parent to go to, so the dialog opens; answer is empty, so
        // it counts as cancelled.
        QTest::newRow("root has no parent") << "/" << "folder" << QString();
        QTest::newRow("parent gone") << Dir(QStringLiteral("gone/away")) << "folder" << QString();
    }

    void backButton()
    {
        QFETCH(QString, from);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // The fields are set directly, with no listing, so Back works only from these values.
        window->selthumbdir = from;
        window->selthumbkind = kind;
        window->ThumbsBackBtn_Action();
        QVERIFY(WaitListed());
        // The kind is unchanged on both branches, whether Back moved or the dialog was cancelled.
        QCOMPARE(window->selthumbkind, kind);
        if (expected.isEmpty()) {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(window->selthumbdir, from);  // cancelled
            return;
        }
        QVERIFY(requests.isEmpty());
        QCOMPARE(window->selthumbdir, expected);
        QCOMPARE(Label(), QFileInfo(expected).fileName());
    }

    void openFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("kind");  // empty: the Browse folder stays
        // The cancel, missing and hidden folder rows all leave big1 as the Browse folder; only
        // folder and volume rows switch to the chosen folder with that kind.
        QTest::newRow("cancel") << QString() << false << QString();
        QTest::newRow("folder") << Dir(QStringLiteral("last")) << false << "folder";
        QTest::newRow("volume") << Dir(QStringLiteral("last")) << true << "volume";
        QTest::newRow("missing") << Dir(QStringLiteral("nowhere")) << false << QString();
        QTest::newRow("hidden folder") << Dir(QStringLiteral("last/Album/.hidden")) << false << QString();
    }

    void openFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, mounted);
        QFETCH(QString, kind);
        if (mounted)
            SearchScopes::SetVolumesHook([chosen] { return QList<VolumeInfo>{{chosen + "/", "ext4", "/dev/sdz1"}}; });
        const QString before = Dir(QStringLiteral("big1"));
        window->LoadMediaFile(before, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        // Its look answers at once, or a moment later on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(window->selthumbdir, before, 30000);
        // Tab 2 is selected so the test can see that a taken choice switches back to tab 0 and a
        // refused one leaves tab 2.
        window->Controls().MediaTabs->SetValue(2);
        answer = chosen;
        // LoadFolder calls the hook synchronously, so requests already holds one entry on the next
        // line.
        window->LoadFolder();  // while big1 is still being listed

        QCOMPARE(requests.size(), 1);
        const ChooseFolderRequest& r = requests.first();
        QCOMPARE(r.title, QStringLiteral("Open Folder"));
        QCOMPARE(r.prompt, QStringLiteral("Select a Folder, Drive, or Disk to Browse"));
        QCOMPARE(r.actionCaption, QStringLiteral("Select"));
        QCOMPARE(r.cancelCaption, QStringLiteral("Cancel"));
        // The dialog starts at the folder being browsed.
        QCOMPARE(r.startFolder, before);
        QVERIFY(WaitListed());
        if (kind.isEmpty()) {
            QCOMPARE(window->selthumbdir, before);
            QCOMPARE(window->Controls().MediaTabs->Value(), 2);
            // Cancel and a missing path leave big1's listing running; an existing hidden folder
            // stops it and clears the properties.
            if (chosen.isEmpty() || !QFileInfo::exists(chosen)) {
                // Nothing chosen: the running listing went on to its end.
                QCOMPARE(Names().size(), 800);
                QCOMPARE(Label(), QStringLiteral("big1"));
            } else {
                // A folder that is not browsed: stopped, nothing shown.
                QCOMPARE(window->Controls().FilePropsList->rowCount(), 0);
            }
            return;
        }
        QCOMPARE(window->selthumbdir, chosen);
        QCOMPARE(window->selthumbkind, kind);
        QCOMPARE(window->Controls().MediaTabs->Value(), 0);
        // Album is the first row of last, as quickChangesEndWithTheLastFolderOnly shows.
        QCOMPARE(Names().first(), QStringLiteral("Album"));
        QCOMPARE(Label(), QFileInfo(chosen).fileName());
    }

    void dialogStartsOnTheDesktopWithoutAListedFolder()
    {
        // With the browsed folder missing, the dialog starts on the desktop instead.
        window->selthumbdir = Dir(QStringLiteral("nowhere"));
        window->LoadFolder();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().startFolder, Platform::DesktopFolder());
    }

    void nothingToShowForgetsTheShownItem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // Each row names an item that shows nothing: a missing folder, a file of kind none and a
        // hidden folder with an empty kind.
        QTest::newRow("missing folder") << Dir(QStringLiteral("nowhere")) << "folder";
        QTest::newRow("no media kind") << Dir(QStringLiteral("last/readme.txt")) << "none";
        QTest::newRow("hidden folder") << Dir(QStringLiteral("last/Album/.hidden")) << "";
    }

    void nothingToShowForgetsTheShownItem()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        ListFully(Dir(QStringLiteral("last")));
        window->selmediafile = Dir(QStringLiteral("last/photo.jpg"));
        window->selmediakind = QStringLiteral("image");
        window->LoadMediaFile(file, kind, QString(), false, false);
        // The look at the item answers on its own thread, at once on an idle
        // machine.
        QTRY_VERIFY(window->selmediafile.isEmpty());
        // Only selmediafile is cleared; selmediakind keeps image, and last's five rows and its
        // listing stay as they were.
        QCOMPARE(window->selmediakind, QStringLiteral("image"));
        QCOMPARE(window->Controls().FilePropsList->rowCount(), 0);
        QCOMPARE(window->selthumbdir, Dir(QStringLiteral("last")));
        QVERIFY(!window->ListingRunning());
        QCOMPARE(Names().size(), 5);
    }

    // A folder on a disk asleep, entered: after about a second the label
    // says the disk is waited for, and once it spun up the folder is listed.
    void sleepingDiskIsSaidWhileWaitedFor()
    {
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{.spinUpMs = 3000});
        // Without a mountable share the test is skipped, with the reason StalledShare gives.
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(ThumbFixtures::WriteJpeg(share.Source() + QStringLiteral("/a.jpg"), 64, 48));
        ListFully(Dir(QStringLiteral("last")));
        TestUtils::AnswerGap gap;
        window->LoadMediaFile(share.Mounted(), QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        // Within 2.5 s the label turns to the waiting text for the share, and after the 3 s
        // spin-up to the share's own name.
        QTRY_COMPARE_WITH_TIMEOUT(Label(), BrowseListing::WaitingText(QStringLiteral("share")), 2500);
        QTRY_COMPARE_WITH_TIMEOUT(Label(), QStringLiteral("share"), 15000);
        QCOMPARE(Names(), QStringList{QStringLiteral("a.jpg")});
        // AnswerGap measures the longest stretch the window's event loop went without answering;
        // under 1000 ms means the wait for the disk happened off that loop.
        QVERIFY2(gap.Longest() < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(gap.Longest())));
    }

    // A share that stopped answering even stat: a command on one of its
    // items waits apart from the window, which goes on answering, and the
    // next command, on a local folder, is done while the share still hangs.
    void stalledShareHoldsOnlyItsItem_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("click a picture") << "click";
        QTest::newRow("double-click a folder") << "enter";
        QTest::newRow("back to the share's top") << "back";
        QTest::newRow("back to the shown picture's page") << "props";
        QTest::newRow("delete the shown picture") << "delete";
        QTest::newRow("new folder in the listed share") << "new folder";
    }
    void stalledShareHoldsOnlyItsItem()
    {
        QFETCH(QString, command);
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(ThumbFixtures::WriteJpeg(share.Source() + QStringLiteral("/photo.jpg"), 64, 48));
        QDir().mkpath(share.Source() + QStringLiteral("/Album"));
        // For back, the listing starts in Album inside the share, so Back leads to the share's
        // top.
        ListFully(share.Mounted() + (command == QLatin1String("back") ? QStringLiteral("/Album") : QString()));
        ThumbBrowser* list = window->Controls().ThumbsList;
        // Props and delete first show photo.jpg on the canvas while the share still answers; props
        // also moves to view tab 1, so the command is the return to tab 0.
        if (command == QLatin1String("props") || command == QLatin1String("delete")) {
            list->selectRow(RowNamed(QStringLiteral("photo.jpg")));
            QVERIFY(QTest::qWaitFor([&] { return !window->Controls().MediaCanvas->Picture().isNull(); }, 10000));
            if (command == QLatin1String("props"))
                window->Controls().ViewTabs->SetValue(1);
        }
        QTest::qWait(100); // thumbnails made while the share answers

        // From here every call on the share hangs; the watchdog fires if the share is still held
        // after 4000 ms.
        share.StallEverything();
        TestUtils::ShareWatchdog watchdog(share, 4000);
        TestUtils::AnswerGap gap;
        if (command == QLatin1String("click")) {
            list->selectRow(RowNamed(QStringLiteral("photo.jpg")));
        } else if (command == QLatin1String("enter")) {
            list->selectRow(RowNamed(QStringLiteral("Album")));
            window->ThumbsList_DoubleClick();
        } else if (command == QLatin1String("back")) {
            window->ThumbsBackBtn_Action();
        } else if (command == QLatin1String("props")) {
            window->Controls().ViewTabs->SetValue(0);
        } else {
            // Cleared so that only the command's own alert is counted.
            alerts->alerts.clear();
            window->ActionsEdit(command == QLatin1String("delete") ? QStringLiteral("Delete Item")
                                                                   : QStringLiteral("Add New Folder"));
        }
        // 600 ms gives the command time to run before the longest gap is read.
        QTest::qWait(600);
        const qint64 longest = gap.Longest();
        QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
        QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
        if (command == QLatin1String("delete") || command == QLatin1String("new folder")) {
            // The command gives up on the item, saying which one.
            const QString name = command == QLatin1String("delete") ? QStringLiteral("photo.jpg")
                                                                    : QStringLiteral("share");
            QCOMPARE(alerts->alerts.size(), 1);
            // The explanation quotes the item name in curly quotes, followed by does not answer.
            QVERIFY(alerts->alerts[0].explanation.contains(u'\u201c' + name + QStringLiteral("\u201d does not answer")));
            // Still two entries, photo.jpg and Album: nothing was deleted and no folder was made.
            QCOMPARE(QDir(share.Source()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
        }

        // A local folder is listed fully while the share still hangs, and the watchdog must still
        // be quiet afterwards.
        ListFully(Dir(QStringLiteral("last")));
        QVERIFY(Names().contains(QStringLiteral("photo.jpg")));
        QVERIFY(!watchdog.Fired());
    }
};

VARO_TEST_MAIN(TestBrowseFolders)
#include "test_browsefolders.moc"
