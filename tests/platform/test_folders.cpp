/*
 * Checks where the user's folders lie under the sandbox's environment, how mount table lines
 * become mounts and the volumes shown, that a share which answers nothing neither holds up nor is
 * left out of the volumes, and how an application's display name is read from its desktop entry.
 * Mount tables are given as text to ParseMountInfo, so most cases need no real mounts; the stalled
 * share and the FIFO are the cases that would hang if the code waited on them.
 */
#include "platform/appnames.h"
#include "platform/folders.h"
#include "platform/cdvolume.h"
#include "platform/mounts.h"
#include "testutils/fifofeeder.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>

#include <memory>

class TestFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every folder follows the sandbox's HOME and XDG variables, so nothing
    // here can reach the real user's files.
    void foldersFollowTheEnvironment()
    {
        const QString home = TestUtils::SandboxHome();
        QCOMPARE(Platform::HomeFolder(), home);
        QCOMPARE(Platform::PreferencesFolder(), home + "/.config");
        QCOMPARE(Platform::TrashFolder(), home + "/.local/share/Trash");
        QCOMPARE(Platform::ApplicationsFolders().value(0), home + "/.local/share/applications");
        QVERIFY(Platform::DesktopFolder().startsWith(home));
        QVERIFY(Platform::DocumentsFolder().startsWith(home));
    }

    // With no table given, Volumes reads the running system's; pseudo file systems such as /proc
    // and /sys must stay out.
    void volumesHoldTheRootAndNoPseudoFileSystems()
    {
        const QStringList volumes = Platform::Volumes();
        QVERIFY(volumes.contains("/"));
        QVERIFY(!volumes.contains("/proc"));
        QVERIFY(!volumes.contains("/sys"));
    }

    // Lines as the kernel writes them in /proc/self/mountinfo.
    void mountTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("volumes");
        // Each line: mount ID, parent ID, device, folder of the file system mounted, mount point,
        // options, optional fields, "-", type, source, super options. Of these five lines only the
        // root is a volume.
        const QByteArray root = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                                "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
                                "25 23 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
                                "40 27 0:38 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
        QTest::newRow("system file systems left out") << root << QStringList{"/"};
        // The kernel escapes space, tab and backslash in octal (\040, \011, \134), and these must
        // be decoded.
        QTest::newRow("spaces, tabs and backslashes in mount points")
            << root + "50 27 8:17 / /media/me/My\\040Disk\\011A\\134B rw - vfat /dev/sdb1 rw\n"
            << QStringList{"/", "/media/me/My Disk\tA\\B"};
        // Optional fields sit between the options and the "-", so the type is found after the "-",
        // not at a fixed place.
        QTest::newRow("removable media with optional fields")
            << root + "51 27 8:33 / /run/media/me/USB rw,nosuid shared:5 master:1 - exfat /dev/sdc1 rw\n"
            << QStringList{"/", "/run/media/me/USB"};
        // Network and FUSE shares are kept, unlike the gvfsd-fuse mount in the root table.
        QTest::newRow("network share and FUSE share")
            << root + "52 27 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
                      "53 27 0:51 / /home/me/remote rw - fuse.sshfs me@host:/ rw\n"
            << QStringList{"/", "/mnt/nas", "/home/me/remote"};
        // Device 8:17 is already listed whole at /media/data, so its bind of /photos adds nothing.
        QTest::newRow("bind mount of a volume listed whole")
            << root + "54 27 8:17 / /media/data rw - ext4 /dev/sdb1 rw\n"
                      "55 27 8:17 /photos /home/me/photos rw - ext4 /dev/sdb1 rw\n"
            << QStringList{"/", "/media/data"};
        // Device 8:49 is mounted nowhere whole, so its bind at /work is listed in its place.
        QTest::newRow("bind mount of a volume mounted nowhere whole")
            << root + "56 27 8:49 /srv /work rw - ext4 /dev/sdd1 rw\n"
            << QStringList{"/", "/work"};
        // Mount 58 has 57 as parent at the same place, so tmpfs hides the ext4 disk at /mnt/a; at
        // /mnt/b the ext4 disk mounted over tmpfs shows.
        QTest::newRow("later mount hides the earlier")
            << root + "57 27 8:17 / /mnt/a rw - ext4 /dev/sdb1 rw\n"
                      "58 57 0:60 / /mnt/a rw - tmpfs tmpfs rw\n"
                      "59 27 0:61 / /mnt/b rw - tmpfs tmpfs rw\n"
                      "60 59 8:65 / /mnt/b rw - ext4 /dev/sde1 rw\n"
            << QStringList{"/", "/mnt/b"};
        // A line that ends before its "-", a word alone, an empty line and a relative mount point
        // are all skipped.
        QTest::newRow("lines out of form passed over")
            << root + "61 27 8:17 / /media/short\ngarbage\n\n62 27 8:17 / relative rw - ext4 /dev/sdb1 rw\n"
            << QStringList{"/"};
    }
    void mountTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, volumes);
        QCOMPARE(Platform::Volumes(Platform::ParseMountInfo(table)), volumes);
    }

    void mountFields()
    {
        const QList<Platform::Mount> mounts = Platform::ParseMountInfo(
            "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
            "50 27 11:0 / /media/me/CD\\040ROM ro,nosuid shared:7 - iso9660 /dev/sr0 ro\n"
            "51 27 8:17 / /media/me/Stick rw - vfat /dev/sdb1 ro,errors=remount-ro\n");
        QCOMPARE(mounts.size(), 3);
        QCOMPARE(mounts[1].mountPoint, QStringLiteral("/media/me/CD ROM"));
        QCOMPARE(mounts[1].type, QByteArray("iso9660"));
        QCOMPARE(mounts[1].device, QStringLiteral("/dev/sr0"));
        QVERIFY(mounts[1].readOnly);
        QVERIFY(mounts[2].readOnly); // read-only below, writable mount options
        QVERIFY(!mounts[0].readOnly);
        // MountOf picks the deepest mount whose point is a whole leading part of the path.
        QCOMPARE(Platform::MountOf("/media/me/CD ROM/track/a.mp3", mounts)->device, QStringLiteral("/dev/sr0"));
        // "CD ROMs" only begins with "CD ROM" in its letters, so the root holds it.
        QCOMPARE(Platform::MountOf("/media/me/CD ROMs", mounts)->mountPoint, QStringLiteral("/"));
        // The ".." is resolved before matching, so this path lies on the CD.
        QCOMPARE(Platform::MountOf("/media/me/Stick/../CD ROM", mounts)->type, QByteArray("iso9660"));
        QVERIFY(!Platform::MountOf("relative", mounts));
    }

    // A share that stopped answering even stat and statfs is still listed,
    // at once, and the disc test on it answers from the mount table.
    void volumesListedWhileAShareIsStalled()
    {
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        // From here on the share answers nothing, not even stat or statfs.
        share.StallEverything();
        QStringList volumes;
        // Starts true, so only IsCDVolume's own answer can pass the check below.
        bool cd = true;
        {
            TestUtils::ShareWatchdog watchdog(share, 3000);
            volumes = Platform::Volumes();
            cd = Platform::IsCDVolume(share.Mounted());
            QVERIFY2(!watchdog.Fired(), "the volumes were asked and waited on the stalled share");
        }
        QVERIFY(volumes.contains(share.Mounted()));
        QVERIFY(volumes.contains("/"));
        QVERIFY(!cd);
    }

    void appDisplayName_data()
    {
        QTest::addColumn<QString>("file");
        // A "fifo:" prefix means a FIFO whose feeder writes the rest of the text.
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::addColumn<QString>("name");
        // Only the plain Name key counts, with spaces around its value trimmed; Name[de] is passed
        // over.
        QTest::newRow("desktop entry") << "gimp.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\nName[de]=Bild\nName = GIMP \n") << "GIMP";
        // A Name outside the Desktop Entry group does not count, so the file name is the display
        // name.
        QTest::newRow("name in another group only") << "x.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Action new]\nName=New\n")
            << "x.desktop";
        QTest::newRow("executable") << "mpv" << QByteArray("\x7f" "ELF") << "mpv";
        QTest::newRow("missing desktop file") << "gone.desktop" << QByteArray() << "gone.desktop";
        // Its feeder would give a reader that waited the name "Fed".
        QTest::newRow("a FIFO as desktop file") << "pipe.desktop"
            << QByteArray("fifo:[Desktop Entry]\nName=Fed\n") << "pipe.desktop";
    }
    void appDisplayName()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(QString, name);
        const QString path = QDir::homePath() + "/" + file;
        std::unique_ptr<TestUtils::FifoFeeder> feeder;
        if (contents.startsWith("fifo:")) {
            // mid(5) skips the five characters of "fifo:".
            feeder = std::make_unique<TestUtils::FifoFeeder>(path, contents.mid(5));
            QVERIFY(feeder->Made());
        } else if (!contents.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(contents);
        }
        // Each case without a usable Name falls back to the file name, the FIFO included, which
        // must not be read.
        QCOMPARE(Platform::AppDisplayName(path), name);
        if (feeder)
            QVERIFY2(!feeder->Fed(), "the name was read from a FIFO that was waited on");
    }
};

VARO_TEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
