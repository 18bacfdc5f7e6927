/*
 * Checks that UserFile opens only regular files, following symbolic links, and refuses FIFOs,
 * folders, devices, sockets and missing paths without blocking. Each case builds its object under
 * the home folder and calls Open, IsRegular and ReadAll on the same path, expecting all three to
 * agree. Opened converts to bool for success. It carries a refusal code and, on success, the open
 * file, whose bounded and shrinking reads are checked last.
 */
#include "platform/userfile.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <sys/stat.h>
#include <sys/types.h>

class TestUserFile : public QObject {
    Q_OBJECT
    QString Path(const QString& name) const { return QDir::homePath() + "/" + name; }

private Q_SLOTS:
    // Whatever stands at the path, opening answers at once: a FIFO without a
    // writer would block a plain open() for ever.
    void onlyRegularFilesOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("refusal");
        QTest::newRow("regular file") << "file" << true << int(UserFile::Refusal::None);
        QTest::newRow("empty file") << "empty" << true << int(UserFile::Refusal::None);
        QTest::newRow("symbolic link to a file") << "link" << true << int(UserFile::Refusal::None);
        QTest::newRow("fifo") << "fifo" << false << int(UserFile::Refusal::NotRegular);
        QTest::newRow("link to a fifo") << "fifolink" << false << int(UserFile::Refusal::NotRegular);
        QTest::newRow("folder") << "folder" << false << int(UserFile::Refusal::NotRegular);
        QTest::newRow("character device") << "device" << false << int(UserFile::Refusal::NotRegular);
        QTest::newRow("missing") << "missing" << false << int(UserFile::Refusal::Missing);
        // An empty kind clears the path below, so an empty path must count as missing, not as not
        // regular.
        QTest::newRow("empty path") << "" << false << int(UserFile::Refusal::Missing);
    }
    void onlyRegularFilesOpen()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QFETCH(int, refusal);
        // Each kind is first named kind plus ".jpg" in the home folder; for "fifo" that is
        // fifo.jpg itself, while the device and empty-path rows replace the path below.
        QString path = Path(kind + ".jpg");
        if (kind == "file" || kind == "empty") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "file")
                f.write("picture");
        } else if (kind == "link") {
            QFile f(Path("target.jpg"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("picture");
            f.close();
            QVERIFY(QFile::link(Path("target.jpg"), path));
        } else if (kind == "fifo" || kind == "fifolink") {
            // EEXIST is accepted because the fifo and fifolink rows share the one FIFO at
            // fifo.jpg, which the earlier row leaves in place.
            QVERIFY(::mkfifo(QFile::encodeName(Path("fifo.jpg")).constData(), 0600) == 0 || errno == EEXIST);
            if (kind == "fifolink")
                QVERIFY(QFile::link(Path("fifo.jpg"), path));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "device") {
            path = "/dev/zero";
        } else if (kind.isEmpty()) {
            path.clear();
        }
        QElapsedTimer clock;
        clock.start();
        const UserFile::Opened opened = UserFile::Open(path);
        // One second bounds Open; a blocking open of a FIFO with no writer would never return.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(bool(opened), opens);
        QCOMPARE(int(opened.refusal), refusal);
        // IsRegular and ReadAll are held to Open's verdict, so none of the three accepts a path
        // another refuses.
        QCOMPARE(UserFile::IsRegular(path), opens);
        QCOMPARE(UserFile::ReadAll(path).has_value(), opens);
        if (opens) {
            // For the link row the expected name is the link's own path, not its target.
            QCOMPARE(opened.file->fileName(), path);
            QCOMPARE(opened.file->readAll(), kind == "empty" ? QByteArray() : QByteArray("picture"));
        }
    }

    // A socket has no writer to wait for either.
    void socketIsRefused()
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        // listen creates the socket file at sock.mp3; the extension plays no part in the refusal.
        QVERIFY(server.listen(Path("sock.mp3")));
        const UserFile::Opened opened = UserFile::Open(Path("sock.mp3"));
        QVERIFY(!opened);
        QCOMPARE(opened.refusal, UserFile::Refusal::NotRegular);
    }

    // A bounded read takes the head of the file; a file cut short between
    // the size check and the read gives what was there, never a crash.
    void readAllIsBoundedAndSurvivesShrinking()
    {
        const QString path = Path("big.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'x'));
        f.close();
        // With a limit of 10 only the first 10 of the 100000 bytes come back; without one all
        // 100000 do.
        QCOMPARE(UserFile::ReadAll(path, 10)->size(), 10);
        QCOMPARE(UserFile::ReadAll(path)->size(), 100000);

        UserFile::Opened opened = UserFile::Open(path);
        QVERIFY(opened);
        // Cutting the file to 1000 bytes after Open succeeded stands for a file shrunk between the
        // size check and the read; the open handle then yields just those 1000.
        QVERIFY(QFile::resize(path, 1000));
        QCOMPARE(opened.file->readAll().size(), 1000);
    }
};

VARO_TEST_GUILESS_MAIN(TestUserFile)
#include "test_userfile.moc"
