// The platform services behind the file commands and start-up: opening a file
// with an application, showing a file in the file manager, the CD test, the
// media components, the bundled help and name texts.
#include "testutils/testmain.h"
#include "testutils/alertrecorder.h"

#include "app/helprunner.h"
#include "app/varoservices.h"
#include "platform/cdvolume.h"
#include "platform/helpfolder.h"
#include "platform/mediacomponents.h"
#include "platform/openwithapp.h"
#include "platform/revealfile.h"
#include "platform/textencoding.h"
#include "platform/weblinks.h"
#include "ui/pictures/pictures.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
// Creates the parent folders first, so a path under a folder that does not exist yet can still be
// written. The test fails at once if the file cannot be opened. `executable` adds the owner and
// user execute bits, so a shell script written here can be started as a program.
void WriteFile(const QString& path, const QByteArray& data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// Reads the log the recorder script leaves, one argument per line. A missing log gives an empty
// list, so the polling compares that use it keep waiting until the script has finished.
QStringList RecordedArgs(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts also drops the empty piece after the last newline printf writes, and it would
    // drop an argument that was itself empty.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// Tests run against files under a sandbox folder. m_opened gathers every URL handed to the
// open-URL hook set in initTestCase, so opening folders or help can be checked by comparing lists.
class TestServices : public QObject {
    Q_OBJECT
    QString m_root;
    // Shell script that stands in for an application; its log is written beside it with `.log`
    // appended.
    QString m_recorder;
    // URLs the open-URL hook received since init last cleared it.
    QList<QUrl> m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = TestUtils::SandboxHome() + QStringLiteral("/svc");
        // The script writes to a temporary log and renames it, so a poll finds either no log or
        // the whole argument list, never half of it.
        m_recorder = m_root + QStringLiteral("/bin/recorder");
        // Writes each argument on its own line to the log named by its own path.
        WriteFile(m_recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.log.tmp\"\n"
                              "mv \"$0.log.tmp\" \"$0.log\"\n", true);
        // The hook records the URL and returns true for every one.
        Platform::SetOpenUrlHook([this](const QUrl& url) { m_opened << url; return true; });
    }
    void init()
    {
        m_opened.clear();
        // Without this, RecordedArgs could find a log left by an earlier test and the poll would
        // judge stale arguments.
        QFile::remove(m_recorder + QStringLiteral(".log"));
    }

    // Each row opens the same file, once naming the script directly and once through a desktop
    // entry that runs it.
    void opensFileWithApplication_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("executable") << "exec";
        QTest::newRow("desktop entry") << "desktop";
    }

    // The application gets the file's absolute path as one argument, blanks,
    // quotes and a leading dash in the name included; no alert shows.
    void opensFileWithApplication()
    {
        QFETCH(QString, how);
        // The dash, blanks, quotes and `$` in this name would split, change or lose the argument
        // if it passed through a shell or option parsing. The compare below demands exactly one
        // argument equal to the path.
        const QString file = m_root + QStringLiteral("/docs/-a \"quoted\" $name.txt");
        WriteFile(file, "x");
        QString app = m_recorder;
        if (how == QLatin1String("desktop")) {
            app = m_root + QStringLiteral("/apps/recorder.desktop");
            // `%f` in the Exec line is the desktop-entry field code for one file path.
            WriteFile(app, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + m_recorder.toUtf8()
                               + " %f\n");
        }
        // Made before the open, so any alert raised during or after the start is caught.
        TestUtils::AlertRecorder alerts;
        VaroGlobals::OpenFileWithApp(app, file, nullptr);
        // Polls for up to 10000 ms because the application starts and writes its log on its own
        // time.
        QTRY_COMPARE_WITH_TIMEOUT(RecordedArgs(m_recorder + QStringLiteral(".log")), QStringList{file}, 10000);
        QVERIFY(alerts.alerts.isEmpty());
    }

    void startedProgramsGetTheStartingEnvironment_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("executable") << "exec";
        QTest::newRow("desktop entry") << "desktop";
    }

    // What the media set-up puts in the environment for GStreamer's plug-in
    // scanner reaches no application opened from here; the user's own
    // variables do.
    void startedProgramsGetTheStartingEnvironment()
    {
        QFETCH(QString, how);
        qputenv("VAROLUNE_TEST_OWN", "kept");
        // A value that is no UTF-8 arrives byte for byte.
        qputenv("VAROLUNE_TEST_BYTES", "caf\xe9");
        // Media set-up runs before the open, so whatever it puts in the environment is present
        // when the application starts; the scanner-variable check below rests on this order.
        Platform::StartMediaSetUp();
        QVERIFY(Platform::MediaSystemReady());
        const QString dumper = m_root + QStringLiteral("/bin/envdump");
        // Same write-then-rename as the recorder, so the existence poll succeeds only once the
        // dump is complete.
        WriteFile(dumper, "#!/bin/sh\nenv > \"$0.env.tmp\"\nmv \"$0.env.tmp\" \"$0.env\"\n", true);
        QFile::remove(dumper + QStringLiteral(".env"));
        QString app = dumper;
        if (how == QLatin1String("desktop")) {
            app = m_root + QStringLiteral("/apps/envdump.desktop");
            WriteFile(app, "[Desktop Entry]\nType=Application\nName=Env\nExec=" + dumper.toUtf8() + " %f\n");
        }
        const QString file = m_root + QStringLiteral("/docs/env.txt");
        WriteFile(file, "x");
        TestUtils::AlertRecorder alerts;
        VaroGlobals::OpenFileWithApp(app, file, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dumper + QStringLiteral(".env")), 10000);
        QFile f(dumper + QStringLiteral(".env"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray dumped = f.readAll();
        // Checked on the raw bytes before any conversion, because decoding to QString could change
        // bytes that are not valid text.
        QVERIFY(dumped.split('\n').contains("VAROLUNE_TEST_BYTES=caf\xe9"));
        const QStringList lines = QString::fromLocal8Bit(dumped).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("VAROLUNE_TEST_OWN=kept")));
        // None of the three scanner variables may appear with any value; a failing line is printed
        // in the message.
        for (const char* name : {"GST_PLUGIN_SCANNER_1_0=", "VAROLUNE_PLUGIN_SCANNER=", "VAROLUNE_SCANNER_PARENT="})
            for (const QString& line : lines)
                QVERIFY2(!line.startsWith(QLatin1String(name)), qPrintable(line));
        QVERIFY(alerts.alerts.isEmpty());
    }

    void scannerGuardNeverRunsItself_data()
    {
        QTest::addColumn<QString>("scanner");
        QTest::addColumn<int>("exitCode");
        // A link and a copy both expect exit code 1, so the guard must know itself however it is
        // reached; an unrelated program exits 0.
        QTest::newRow("a link to it") << "link" << 1;
        QTest::newRow("a copy of it") << "copy" << 1;
        QTest::newRow("another program") << "other" << 0;
    }

    // Told to become itself, under whatever name, the guard refuses at once
    // instead of starting itself again for as long as the program runs.
    void scannerGuardNeverRunsItself()
    {
        QFETCH(QString, scanner);
        QFETCH(int, exitCode);
        // The guard's path comes from the SCANNER_GUARD macro.
        const QString guard = QStringLiteral(SCANNER_GUARD);
        const QString target = m_root + QStringLiteral("/bin/scanner-") + scanner;
        // QFile::link and QFile::copy fail when the target already exists, so a leftover from an
        // earlier run is removed first.
        QFile::remove(target);
        if (scanner == QLatin1String("link"))
            QVERIFY(QFile::link(guard, target));
        else if (scanner == QLatin1String("copy"))
            QVERIFY(QFile::copy(guard, target));
        else
            WriteFile(target, "#!/bin/sh\nexit 0\n", true);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VAROLUNE_PLUGIN_SCANNER"), target);
        env.insert(QStringLiteral("VAROLUNE_SCANNER_PARENT"), QString::number(QCoreApplication::applicationPid()));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(guard, {});
        // A guard that kept starting itself would never end, so after 10000 ms it is killed and
        // the test fails instead of hanging.
        const bool ended = run.waitForFinished(10000);
        if (!ended)
            run.kill();
        QVERIFY(ended);
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), exitCode);
    }

    void refusedOpeningShowsOneAlert_data()
    {
        QTest::addColumn<QString>("app");
        // Each row names an application that is wrong in a different way: not executable, absent,
        // a folder, or a desktop entry without valid content.
        QTest::newRow("not executable") << "/plain.txt";
        QTest::newRow("missing") << "/nothing-here";
        QTest::newRow("folder") << "/docs";
        QTest::newRow("broken desktop entry") << "/broken.desktop";
    }

    void refusedOpeningShowsOneAlert()
    {
        QFETCH(QString, app);
        WriteFile(m_root + QStringLiteral("/plain.txt"), "text");
        WriteFile(m_root + QStringLiteral("/broken.desktop"), "not a desktop entry");
        QDir().mkpath(m_root + QStringLiteral("/docs"));
        TestUtils::AlertRecorder alerts;
        // Every row opens the same text file; only the application path changes.
        VaroGlobals::OpenFileWithApp(m_root + app, m_root + QStringLiteral("/plain.txt"), nullptr);
        // The refusal is heard once the start was tried, apart from the window.
        QTRY_COMPARE(alerts.alerts.size(), 1);
        // Waits 100 ms more and counts again, so a second alert from the same refusal fails the
        // test.
        QTest::qWait(100);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message,
                 QStringLiteral("The selected file could not be opened in the requested application."));
        QCOMPARE(alerts.alerts.first().explanation,
                 QStringLiteral("Please report this error to ") + Platform::SupportEmail());
    }

    void showFileLocation_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("managerAnswers");
        QTest::addColumn<int>("managerCalls");
        QTest::addColumn<bool>("opensParent");
        // A missing file asks nothing and opens nothing. A present file asks the file manager
        // once, and only when it does not answer is the parent folder opened through the open-URL
        // hook.
        QTest::newRow("missing file") << false << true << 0 << false;
        QTest::newRow("file manager shows it") << true << true << 1 << false;
        QTest::newRow("no file manager") << true << false << 1 << true;
    }

    void showFileLocation()
    {
        QFETCH(bool, exists);
        QFETCH(bool, managerAnswers);
        QFETCH(int, managerCalls);
        QFETCH(bool, opensParent);
        // The blank in the name checks that the URI given to the manager turns back into the exact
        // path.
        const QString file = m_root + QStringLiteral("/reveal/a b.jpg");
        QFile::remove(file);
        if (exists)
            WriteFile(file, "x");
        QStringList asked;
        // The hook captures `asked` by reference and is cleared right after the call, so no later
        // test can reach this local once it is gone.
        Platform::SetShowItemsHook([&](const QString& uri) { asked << uri; return managerAnswers; });
        VaroGlobals::ShowFileLocation(file);
        Platform::SetShowItemsHook({});
        QCOMPARE(asked.size(), managerCalls);
        if (managerCalls)
            QCOMPARE(QUrl(asked.first()).toLocalFile(), file);
        QCOMPARE(m_opened, opensParent ? QList<QUrl>{QUrl::fromLocalFile(m_root + QStringLiteral("/reveal"))}
                                       : QList<QUrl>());
    }

    void cdMountRule_data()
    {
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("mount");
        QTest::addColumn<bool>("cd");
        // Rows count as a CD by filesystem type in any case, by an `sr` device, or by a gvfs
        // `cdda` mount. The last row shows that a mount path merely containing `sr0` does not
        // count.
        QTest::newRow("iso9660") << "iso9660" << "/dev/sdb1" << "/media/u/DISC" << true;
        QTest::newRow("udf upper case") << "UDF" << "/dev/sdc" << "/media/u/DVD" << true;
        QTest::newRow("optical drive") << "auto" << "/dev/sr0" << "/media/u/X" << true;
        QTest::newRow("gvfs audio cd") << "fuse.gvfsd-fuse" << "gvfsd-fuse"
                                       << "/run/user/0/gvfs/cdda:host=sr0" << true;
        QTest::newRow("usb stick") << "vfat" << "/dev/sdb1" << "/media/u/STICK" << false;
        QTest::newRow("disk named like a drive") << "ext4" << "/dev/sda2" << "/media/sr0" << false;
    }

    void cdMountRule()
    {
        QFETCH(QString, fsType);
        QFETCH(QString, device);
        QFETCH(QString, mount);
        QFETCH(bool, cd);
        QCOMPARE(Platform::IsCDMount(fsType, device, mount), cd);
    }

    void cdTestOnLocalFolderIsFalse()
    {
        // Neither a plain folder nor a path that does not exist counts as a CD.
        QVERIFY(!VaroGlobals::ShellCDCheck(m_root));
        QVERIFY(!VaroGlobals::ShellCDCheck(m_root + QStringLiteral("/no such volume")));
    }

    void mediaTypeLine_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("cdrom");
        // Lines may end in `\r` or `\n`, and key and value match without regard to case. Only the
        // first Media Type line decides, and `CD-ROM` without the key does not count.
        QTest::newRow("cd-rom") << "Device: disk2\r   Media Type:   CD-ROM\r" << true;
        QTest::newRow("lower case key") << "media type: CD-ROM\r" << true;
        QTest::newRow("lower case value") << "Media Type: cd-rom\r" << true;
        QTest::newRow("last line without a line end") << "Device: disk2\nMedia Type: CD-ROM" << true;
        QTest::newRow("other media") << "Media Type: Generic\r" << false;
        QTest::newRow("only a later line says cd-rom") << "Media Type: DVD\rMedia Type: CD-ROM\r" << false;
        QTest::newRow("no media line") << "Device: disk2\rCD-ROM\r" << false;
    }

    void mediaTypeLine()
    {
        QFETCH(QString, info);
        QFETCH(bool, cdrom);
        QCOMPARE(Platform::MediaTypeSaysCDROM(info), cdrom);
    }

    void mediaComponents()
    {
        // With real elements missing, the hook's effect could not be told apart, so the test is
        // skipped.
        if (!Platform::MissingMediaElements().isEmpty())
            QSKIP("GStreamer plug-ins of this machine are incomplete");
        // The hook reports every element present except `spectrum`, so that name alone must be
        // listed; clearing the hook brings back the real check.
        Platform::SetMediaElementHook([](const QString& e) { return e != QLatin1String("spectrum"); });
        QCOMPARE(Platform::MissingMediaElements(), QStringList{"spectrum"});
        Platform::SetMediaElementHook({});
        QVERIFY(Platform::MissingMediaElements().isEmpty());
    }

    void nameTexts()
    {
        const QString name = QStringLiteral("Ünïcödé – 写真.jpg");
        // A name outside ASCII must pass both conversions unchanged; the last compare checks that
        // a UTF-8 byte sequence is read as the text shown.
        QCOMPARE(VaroGlobals::FNameEncoding(name), name);
        QCOMPARE(Platform::NameAsUtf8(name.toUtf8()), name);
        QCOMPARE(Platform::NameAsUtf8(QByteArray("caf\xc3\xa9")), QStringLiteral("café"));
    }

    void helpIsExtractedAndOpens()
    {
        TestUtils::AlertRecorder alerts;
        // Registration must extract the help to a folder with a titled index and its stylesheet,
        // raise no alert, and let OpenHelpBook hand the index path to the open-URL hook.
        QVERIFY(HelpRunner::RegisterAppleHelp());
        QVERIFY(HelpRunner::AHRegistered);
        QVERIFY(alerts.alerts.isEmpty());
        QFile index(Platform::HelpIndexPath());
        QVERIFY(index.open(QIODevice::ReadOnly));
        QVERIFY(index.readAll().contains("<title>Varolune Help</title>"));
        QVERIFY(QFile::exists(Platform::HelpFolder() + QStringLiteral("/help.css")));
        QVERIFY(HelpRunner::OpenHelpBook());
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(Platform::HelpIndexPath())});
    }

    void helpFailureIsReportedTwice_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        // The missing-bundle row expects extra detail in parentheses; the unwritable-folder row
        // expects the bare message.
        QTest::newRow("no bundled help") << "bundle"
            << "The Varolune Help Book was not successfully registered. (bundleRef=0)";
        QTest::newRow("help folder not writable") << "folder"
            << "The Varolune Help Book was not successfully registered.";
    }

    // A message box and a caution alert with the same text, two beeps, and
    // start-up goes on.
    void helpFailureIsReportedTwice()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        // Either points the help root at a resource path with no help, or puts a plain file where
        // the cache folder must be made.
        if (cause == QLatin1String("bundle"))
            Platform::SetBundledHelpRootForTest(QStringLiteral(":/no-help-here"));
        else {
            QDir(cache + QStringLiteral("/Varolune")).removeRecursively();
            WriteFile(cache + QStringLiteral("/Varolune"), "a file where the folder goes");
        }
        TestUtils::AlertRecorder alerts;
        // Read first, so only the beeps of this registration are counted.
        const int beeps = Platform::BeepCount();
        QVERIFY(!HelpRunner::RegisterAppleHelp());
        // Restores the help root and removes the blocking file before any compare, because a
        // failing compare returns and would leave them for later tests.
        Platform::SetBundledHelpRootForTest(QString());
        QFile::remove(cache + QStringLiteral("/Varolune"));
        QVERIFY(!HelpRunner::AHRegistered);
        QCOMPARE(Platform::BeepCount() - beeps, 2);
        QCOMPARE(alerts.alerts.size(), 2);
        QCOMPARE(alerts.alerts.at(0).kind, Platform::AlertRecord::Message);
        QCOMPARE(alerts.alerts.at(0).message, message);
        QCOMPARE(alerts.alerts.at(1).kind, Platform::AlertRecord::Caution);
        QCOMPARE(alerts.alerts.at(1).message, message);
        QCOMPARE(alerts.alerts.at(1).explanation,
                 QStringLiteral("Please report this HelpRunner error to ") + Platform::SupportEmail());
        // After a failed registration the test requires that opening the help fails too.
        QVERIFY(!HelpRunner::OpenHelpBook());
    }

    void listIcons()
    {
        const QString file = m_root + QStringLiteral("/icon.txt");
        WriteFile(file, "text");
        // A real file gives a 16 by 16 icon. An empty path gives the bad-file picture, the same
        // pixmap on every call, as the cacheKey compares show.
        const QPixmap icon = VaroGlobals::GetListIcon(file);
        QCOMPARE(icon.size(), QSize(16, 16));
        const QPixmap bad = VaroGlobals::GetListIcon(QString());
        QVERIFY(!bad.isNull());
        QCOMPARE(bad.cacheKey(), Pictures::iconbadfile().cacheKey());
        QCOMPARE(VaroGlobals::GetListIcon(QString()).cacheKey(), bad.cacheKey());
    }
};

VARO_TEST_MAIN(TestServices)
#include "test_services.moc"
