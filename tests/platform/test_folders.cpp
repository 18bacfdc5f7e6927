#include "platform/appnames.h"
#include "platform/folders.h"
#include "testutils/fifofeeder.h"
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

    void volumesHoldTheRootAndNoPseudoFileSystems()
    {
        const QStringList volumes = Platform::Volumes();
        QVERIFY(volumes.contains("/"));
        QVERIFY(!volumes.contains("/proc"));
        QVERIFY(!volumes.contains("/sys"));
    }

    void appDisplayName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop entry") << "gimp.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\nName[de]=Bild\nName = GIMP \n") << "GIMP";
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
            feeder = std::make_unique<TestUtils::FifoFeeder>(path, contents.mid(5));
            QVERIFY(feeder->Made());
        } else if (!contents.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(contents);
        }
        QCOMPARE(Platform::AppDisplayName(path), name);
        if (feeder)
            QVERIFY2(!feeder->Fed(), "the name was read from a FIFO that was waited on");
    }
};

VARO_TEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
