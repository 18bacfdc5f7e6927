// The file-properties rows: their order for each kind of item and the text of
// every value (sizes cut in decimal units, time texts, type texts, tag rows).
#include "media/view/fileprops.h"
#include "media/view/timetexts.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The labels in row order, so comparisons check order as well as presence.
QStringList Labels(const PropRows& rows)
{
    QStringList labels;
    for (const PropRow& r : rows)
        labels << r.label;
    return labels;
}

QString ValueOf(const PropRows& rows, const QString& label)
{
    for (const PropRow& r : rows)
        if (r.label == label)
            return r.value;
    return QStringLiteral("<none>");
}

// An ID3v1 trailer: "TAG", then title, artist, album (30 each), year (4),
// comment (30) and the genre byte.
QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                 const QByteArray& comment, char genre)
{
    // Pads with NULs, or cuts, to exactly `n` bytes: "Song" becomes 4 letters and 26 NULs.
    auto field = [](QByteArray v, int n) { v.resize(n, '\0'); return v; };
    // 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, with the year always "2001".
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field("2001", 4)
        + field(comment, 30) + QByteArray(1, genre);
}

} // namespace

class TestFileProps : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Overwrites any earlier file of that name. The path is returned even if opening failed.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Units step by 1000 and are cut, never rounded: 1234567 is 1.234567 MB, shown as "1.23
        // MB". 3000000000 needs qint64 and still shows as MB.
        QTest::newRow("zero") << qint64(0) << "0 Bytes";
        QTest::newRow("999") << qint64(999) << "999 Bytes";
        QTest::newRow("1000") << qint64(1000) << "1 KB";
        QTest::newRow("1999 cut, not rounded") << qint64(1999) << "1 KB";
        QTest::newRow("999999") << qint64(999999) << "999 KB";
        QTest::newRow("one million") << qint64(1000000) << "1 MB";
        QTest::newRow("one and a half million") << qint64(1500000) << "1.5 MB";
        QTest::newRow("1234567") << qint64(1234567) << "1.23 MB";
        QTest::newRow("two million less one") << qint64(1999999) << "1.99 MB";
        QTest::newRow("three thousand million (past 32 bits)") << qint64(3000000000LL) << "3000 MB";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileProps::SizeText(bytes), text);
    }

    void trunc_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // Trailing zeros and a bare point are dropped. 999.999 with 0 decimals gives "999", cut
        // rather than rounded to 1000.
        QTest::newRow("whole value has no point") << 2.0 << 2 << "2";
        QTest::newRow("shorter than asked") << 1.5 << 2 << "1.5";
        QTest::newRow("no decimals drops the point") << 999.999 << 0 << "999";
        QTest::newRow("cut after two") << 1.234567 << 2 << "1.23";
    }
    void trunc()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(FileProps::Trunc(value, decimals), text);
    }

    void timeTexts_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("length");  // < 0: count up
        QTest::addColumn<QString>("text");
        QTest::newRow("up 0.2") << 0.2 << -1.0 << "00:00:00";
        QTest::newRow("up 59.4") << 59.4 << -1.0 << "00:00:59";
        QTest::newRow("up 61") << 61.0 << -1.0 << "00:01:01";
        QTest::newRow("up 3599") << 3599.0 << -1.0 << "00:59:59";
        QTest::newRow("up 3600") << 3600.0 << -1.0 << "01:00:00";
        // Hours are not limited to two digits.
        QTest::newRow("up 100 hours") << 360000.0 << -1.0 << "100:00:00";
        QTest::newRow("up 61.6 rounds") << 61.6 << -1.0 << "00:01:02";
        QTest::newRow("up half rounds away from zero") << 0.5 << -1.0 << "00:00:01";
        // 3725 - 0 = 3725 s = 1 h 2 min 5 s.
        QTest::newRow("down from 0 in 3725") << 0.0 << 3725.0 << "01:02:05";
        // Each value is rounded before subtracting: qRound(125) - qRound(61.6) = 125 - 62 = 63,
        // which is "00:01:03".
        QTest::newRow("down 61.6 in 125 rounds each first") << 61.6 << 125.0 << "00:01:03";
    }
    void timeTexts()
    {
        QFETCH(double, position);
        QFETCH(double, length);
        QFETCH(QString, text);
        // A negative length in the row picks counting up. Otherwise the text is the time left.
        QCOMPARE(length < 0 ? TimeTexts::TrkCountUp(position) : TimeTexts::TrkCountDown(position, length), text);
    }

    void typeTexts()
    {
        // A kind word ("image", "audio", "video") is appended, except that "CD Audio" and "Windows
        // Media" stand as given.
        QCOMPARE(FileProps::PictureTypeText(QStringLiteral("JPEG")), QStringLiteral("JPEG image"));
        QCOMPARE(FileProps::AudioTypeText(QStringLiteral("MP3")), QStringLiteral("MP3 audio"));
        QCOMPARE(FileProps::AudioTypeText(QStringLiteral("CD Audio")), QStringLiteral("CD Audio"));
        QCOMPARE(FileProps::AudioTypeText(QStringLiteral("Windows Media")), QStringLiteral("Windows Media"));
        QCOMPARE(FileProps::VideoTypeText(QStringLiteral("Windows Media")), QStringLiteral("Windows Media"));
        QCOMPARE(FileProps::VideoTypeText(QStringLiteral("QuickTime")), QStringLiteral("QuickTime video"));
    }

    // The opening writers: the picture view and the player's two loaders.
    void openedRowsInOrder()
    {
        const QString pic = Write(QStringLiteral("p.jpg"), QByteArray(1234567, 'x'));
        // 72 and 32 go to the Resolution and Color Depth rows. Labels are compared exactly, so
        // "Resolution:" and "Color Depth:" have no trailing space, unlike the others.
        const PropRows picture = FileProps::PictureRows(pic, QStringLiteral("JPEG"), QSize(640, 480), 72, 32);
        QCOMPARE(Labels(picture), (QStringList{"File Name: ", "Type: ", "Pixels: ", "Resolution:", "Color Depth:",
                                               "Size: ", "Created: ", "Modified: "}));
        QCOMPARE(ValueOf(picture, "File Name: "), QStringLiteral("p.jpg"));
        QCOMPARE(ValueOf(picture, "Pixels: "), QStringLiteral("640 x 480"));
        QCOMPARE(ValueOf(picture, "Resolution:"), QStringLiteral("72"));
        // 1234567 bytes, traced as in `sizeText`.
        QCOMPARE(ValueOf(picture, "Size: "), QStringLiteral("1.23 MB"));
        QCOMPARE(ValueOf(picture, "Modified: "), FileProps::DateText(QFileInfo(pic).lastModified()));

        // The trailer is appended after 500 bytes, so it forms the file's last 128 bytes. Genre
        // byte 17 is expected to show as "Rock".
        const QString song = Write(QStringLiteral("s.mp3"),
                                   QByteArray(500, '\0') + Id3v1("Song", "Band", "Record", "Notes", 17));
        const PropRows audio = FileProps::AudioRows(song, QStringLiteral("MP3"), 3725.0);
        QCOMPARE(Labels(audio), (QStringList{"File Name: ", "Type: ", "Duration: ", "Title: ", "Artist: ", "Album: ",
                                             "Genre: ", "Info: ", "Size: ", "Created: ", "Modified: "}));
        QCOMPARE(ValueOf(audio, "Duration: "), QStringLiteral("01:02:05"));
        QCOMPARE(ValueOf(audio, "Title: "), QStringLiteral("Song"));
        QCOMPARE(ValueOf(audio, "Genre: "), QStringLiteral("Rock"));

        const QString movie = Write(QStringLiteral("m.mov"), QByteArray(10, 'm'));
        // `VideoRows` takes the length 61 here, and 10 bytes of content give "10 Bytes".
        const PropRows video = FileProps::VideoRows(movie, QStringLiteral("QuickTime"), 61, QSize(320, 240));
        QCOMPARE(Labels(video), (QStringList{"File Name: ", "Type: ", "Duration: ", "Pixels: ", "Size: ",
                                             "Created: ", "Modified: "}));
        QCOMPARE(ValueOf(video, "Type: "), QStringLiteral("QuickTime video"));
        QCOMPARE(ValueOf(video, "Size: "), QStringLiteral("10 Bytes"));
    }

    // The rows of an item that is shown but not opened, by kind.
    void shownItemRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("type");
        // An item shown but not opened gets no Duration or Pixels rows.
        const QStringList plain{"File Name: ", "Type: ", "Size: ", "Created: ", "Modified: "};
        QTest::newRow("image") << "a.jpg" << QByteArray(10, 'x') << "image" << "JPEG" << plain << "JPEG image";
        // The kind is matched regardless of case.
        QTest::newRow("kind in capitals") << "b.jpg" << QByteArray(10, 'x') << "IMAGE" << "JPEG" << plain
                                          << "JPEG image";
        // Here "Windows Media" gains " video" and "CD Audio" gains " audio", unlike the bare
        // `VideoTypeText` and `AudioTypeText` results in `typeTexts`.
        QTest::newRow("video of Windows Media keeps the word")
            << "c.wmv" << QByteArray(10, 'x') << "video" << "Windows Media" << plain << "Windows Media video";
        QTest::newRow("CD track keeps the word") << "d.aiff" << QByteArray(10, 'x') << "audio" << "CD Audio" << plain
                                                 << "CD Audio audio";
        // A trailer whose fields are all empty, with genre 255, still adds all five tag rows.
        QTest::newRow("audio with a tag of empty fields")
            << "e.mp3" << QByteArray(200, 0) + Id3v1("", "", "", "", char(255)) << "audio" << "MP3"
            << QStringList{"File Name: ", "Type: ", "Title: ", "Artist: ", "Album: ", "Genre: ", "Info: ", "Size: ",
                           "Created: ", "Modified: "}
            << "MP3 audio";
        QTest::newRow("none") << "f.txt" << QByteArray(1, 'x') << "none" << "" << QStringList{} << "<none>";
        QTest::newRow("empty kind") << "g.txt" << QByteArray(1, 'x') << "" << "" << QStringList{} << "<none>";
    }
    void shownItemRows()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QStringList, labels);
        QFETCH(QString, type);
        const std::optional<PropRows> rows = FileProps::ShownItemRows(Write(name, bytes), kind, label);
        // Every row here expects a value. Only a missing path or file gives none.
        QVERIFY(rows);
        QCOMPARE(Labels(*rows), labels);
        QCOMPARE(ValueOf(*rows, "Type: "), type);
    }

    void shownFolderAndMissingItem()
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("Album"));
        const std::optional<PropRows> folder =
            FileProps::ShownItemRows(m_dir.filePath(QStringLiteral("Album")), QStringLiteral("folder"), QString());
        QVERIFY(folder);
        QCOMPARE(Labels(*folder), (QStringList{"Directory: ", "Created: ", "Modified: "}));
        // The directory row holds the folder's name, not its path.
        QCOMPARE(folder->first().value, QStringLiteral("Album"));
        // A missing file or none at all leaves the list as it is.
        QVERIFY(!FileProps::ShownItemRows(m_dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("image"), "JPEG"));
        QVERIFY(!FileProps::ShownItemRows(QString(), QStringLiteral("image"), QStringLiteral("JPEG")));
    }

    void audioWithoutTagHasNoTagRows()
    {
        // 400 bytes of 0x11 have no "TAG" in the last 128 bytes, so no trailer is found.
        const QString song = Write(QStringLiteral("plain.mp3"), QByteArray(400, '\x11'));
        QVERIFY(FileProps::TagRows(song).isEmpty());
        // The tag rows are also absent from the full audio rows.
        QVERIFY(!Labels(FileProps::AudioRows(song, QStringLiteral("MP3"), 5)).contains(QStringLiteral("Title: ")));
    }
};

// Runs without a GUI; every test here builds rows or dialog answers without showing a window.
VARO_TEST_GUILESS_MAIN(TestFileProps)
#include "test_fileprops.moc"
