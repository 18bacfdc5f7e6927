// Editing ID3 tags: the setters in memory, the genre and track numbers, and
// the ID3v1 trailer written back in place or appended.
#include "id3bytes.h"
#include "testutils/testmain.h"

#include <functional>

using namespace ID3Bytes;
using Ids = QList<QByteArray>;

namespace {

// A setter and a getter of ID3Tagger as member pointers, so rows can name a field as text.
struct Field {
    void (ID3Tagger::*set)(const QString&);
    QString (ID3Tagger::*get)() const;
};

const QHash<QString, Field>& Fields()
{
    // Built once, on the first call; keys are the text before "=" in an edit.
    static const QHash<QString, Field> fields{
        {"Album", {&ID3Tagger::SetAlbum, &ID3Tagger::GetAlbum}},
        {"Artist", {&ID3Tagger::SetArtist, &ID3Tagger::GetArtist}},
        {"BPM", {&ID3Tagger::SetBPM, &ID3Tagger::GetBPM}},
        {"Comments", {&ID3Tagger::SetComments, &ID3Tagger::GetComments}},
        {"Composer", {&ID3Tagger::SetComposer, &ID3Tagger::GetComposer}},
        {"Description", {&ID3Tagger::SetDescription, &ID3Tagger::GetDescription}},
        {"DiscNum", {&ID3Tagger::SetDiscNum, &ID3Tagger::GetDiscNum}},
        {"Genre", {&ID3Tagger::SetGenre, &ID3Tagger::GetGenre}},
        {"Lyrics", {&ID3Tagger::SetLyrics, &ID3Tagger::GetLyrics}},
        {"Title", {&ID3Tagger::SetTitle, &ID3Tagger::GetTitle}},
        {"Track", {&ID3Tagger::SetTrack, &ID3Tagger::GetTrack}},
        {"Year", {&ID3Tagger::SetYear, &ID3Tagger::GetYear}},
    };
    return fields;
}

// Applies "Field=value" edits in order.
void Apply(ID3Tagger& tag, const QStringList& edits)
{
    // Edits run in list order, so a later edit of the same field wins.
    for (const QString& edit : edits) {
        // The name is the text before the first '='; section(1) keeps everything after it, later
        // '=' signs included.
        const QString name = edit.section('=', 0, 0);
        // On the const hash, operator[] for an unknown name gives null member pointers; QVERIFY2
        // fails the test and returns from Apply before that call.
        QVERIFY2(Fields().contains(name), qPrintable(name));
        (tag.*Fields()[name].set)(edit.section('=', 1));
    }
}

QByteArray Repeat(char c, int n)
{
    return QByteArray(n, c);
}

} // namespace

// Each slot reads a file into ID3Tagger, applies setters, and checks either the frame lists in
// memory or what Write leaves on disk.
class TestID3Writer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the written files so each row gets a new name.
    int m_files = 0;

    QString File(const QByteArray& bytes)
    {
        return WriteFile(m_dir, QStringLiteral("f%1.mp3").arg(++m_files), bytes);
    }

private Q_SLOTS:
    void setFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<Ids>("ids");
        // Bodies as held in memory: the text alone, with no encoding byte.
        QTest::addColumn<Ids>("bodies");
        QTest::addColumn<QString>("answer"); // the field's getter afterwards

        const QByteArray twoTitles = Tag(3, Text(3, "TIT2", "A") + Text(3, "TPE1", "B")
                                                + Text(3, "TIT2", "C"));
        // Only the first TIT2 is replaced; the later one keeps "C".
        QTest::newRow("replaces the first of two frames")
            << twoTitles << "Title" << "New" << Ids{"TIT2", "TPE1", "TIT2"}
            << Ids{"New", "B", "C"} << "New";
        // A missing frame is appended at the end under the version's id.
        QTest::newRow("v2.3 appends the four-letter id")
            << Tag(3, Text(3, "TIT2", "A")) << "Artist" << "B" << Ids{"TIT2", "TPE1"}
            << Ids{"A", "B"} << "B";
        QTest::newRow("v2.4 appends the four-letter id")
            << Tag(4, Text(4, "TIT2", "A")) << "Composer" << "C" << Ids{"TIT2", "TCOM"}
            << Ids{"A", "C"} << "C";
        // v2.2 appends the three-letter TAL.
        QTest::newRow("v2.2 appends the three-letter id")
            << Tag(2, Text(2, "TT2", "A")) << "Album" << "B" << Ids{"TT2", "TAL"}
            << Ids{"A", "B"} << "B";
        QTest::newRow("v2.2 finds the three-letter id")
            << Tag(2, Text(2, "TT2", "A") + Text(2, "TP1", "B")) << "Title" << "N"
            << Ids{"TT2", "TP1"} << Ids{"N", "B"} << "N";
        // The name is matched in any case and stored as "17"; the getter turns it back into
        // "Rock".
        QTest::newRow("genre name becomes its number")
            << Tag(3, Text(3, "TIT2", "A")) << "Genre" << "rOcK" << Ids{"TIT2", "TCON"}
            << Ids{"A", "17"} << "Rock";
        // The frame keeps "3/12" whole, though the ID3v1 track takes only the leading number.
        QTest::newRow("track text kept whole")
            << Tag(3, Text(3, "TRCK", "1")) << "Track" << "3/12" << Ids{"TRCK"} << Ids{"3/12"}
            << "3/12";
        QTest::newRow("description")
            << Tag(3, Text(3, "TIT2", "A")) << "Description" << "Info" << Ids{"TIT2", "TIT3"}
            << Ids{"A", "Info"} << "Info";
        // Text beyond Latin-1 is held as UTF-8 bytes and reads back unchanged.
        QTest::newRow("text beyond ISO-8859-1 reads back")
            << Tag(3, Text(3, "TIT2", "A")) << "Title" << "Ünï 日本" << Ids{"TIT2"}
            << Ids{QString("Ünï 日本").toUtf8()} << "Ünï 日本";
        // The setter replaces the whole body, so the old language code is gone and the getter
        // returns "Nice".
        QTest::newRow("comment set in memory reads back whole")
            << Tag(3, Frame(3, "COMM", QByteArray("\0eng\0Old", 8))) << "Comments" << "Nice"
            << Ids{"COMM"} << Ids{"Nice"} << "Nice";
        // Flag 0x80 leaves no frames read, and the setter adds none.
        QTest::newRow("a tag without frames gains none")
            << Tag(3, Text(3, "TIT2", "A"), 0, 0x80) << "Title" << "New" << Ids{} << Ids{} << "";
    }

    void setFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, field);
        QFETCH(QString, value);
        ID3Tagger tag(File(bytes));
        // Saved to show that setters change only frame lists, never version or positions.
        const int version = tag.version;
        const auto positions = tag.tagpos;
        Apply(tag, {field + '=' + value});
        QTEST(tag.tagid, "ids");
        QTEST(tag.tagdata, "bodies");
        QTEST((tag.*Fields()[field].get)(), "answer");
        QCOMPARE(tag.version, version);
        QCOMPARE(tag.tagpos, positions);
    }

    void genreNumbers_data()
    {
        QTest::addColumn<QString>("genre");
        // The v1genre byte after SetGenre.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("body");

        QTest::newRow("name") << "Rock" << 17 << "17";
        QTest::newRow("name in other case") << "rOCK" << 17 << "17";
        QTest::newRow("number text") << "17" << 17 << "17";
        QTest::newRow("doubled ampersand") << "r&&b" << 14 << "14";
        QTest::newRow("row 133") << "Afro-Punk" << 133 << "133";
        QTest::newRow("None") << "None" << 255 << "255";
        // Remix and Cover have keys but no number: the byte stays 0 and the frame gets the key.
        QTest::newRow("Remix") << "Remix" << 0 << "RX";
        QTest::newRow("Cover") << "Cover" << 0 << "CR";
        // Text matching no name is stored unchanged with byte 0.
        QTest::newRow("single ampersand: not a name") << "R&B" << 0 << "R&B";
        QTest::newRow("leading blank: not a name") << " Rock" << 0 << " Rock";
        // Numbers with no row (too large, negative or past 32 bits) are stored as typed but give
        // byte 255.
        QTest::newRow("200") << "200" << 255 << "200";
        QTest::newRow("-3") << "-3" << 255 << "-3";
        QTest::newRow("past 32 bits") << "99999999999" << 255 << "99999999999";
    }

    void genreNumbers()
    {
        QFETCH(QString, genre);
        // Probe exposes v1genre; the file already has TIT2, so SetGenre appends TCON last.
        Probe tag(File(Tag(3, Text(3, "TIT2", "A"))));
        tag.SetGenre(genre);
        QTEST(int(tag.v1genre), "number");
        QTEST(QString(tag.tagdata.last()), "body");
    }

    void trackNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        // The ID3v1 track is the leading integer: "3/12" gives 3, "2.9" gives 2, a sign is
        // accepted.
        QTest::newRow("3/12") << "3/12" << 3;
        QTest::newRow("2.9") << "2.9" << 2;
        QTest::newRow("+7") << "+7" << 7;
        QTest::newRow("-1") << "-1" << -1;
        // No leading digits give 0.
        QTest::newRow("no number") << "x1" << 0;
        QTest::newRow("empty") << "" << 0;
        // Values past 32 bits are clamped to 2147483647.
        QTest::newRow("past 32 bits") << "99999999999" << 2147483647;
    }

    void trackNumbers()
    {
        QFETCH(QString, text);
        // A Probe made with no file has no tag, and SetTrack must add no frame.
        Probe tag;
        tag.SetTrack(text);
        QTEST(int(tag.v1track), "number");
        QVERIFY(tag.tagid.isEmpty());
    }

    void trailerSetters()
    {
        // An ID3v1.1 trailer with track 1 and genre 2.
        Probe tag(File(Audio(10) + TrailerBytes({"T", "A", "B", "2000", "C", 1, 2})));
        QCOMPARE(tag.version, 1);
        // Composer has no trailer field, so that edit is lost.
        Apply(tag, {"Description=Info", "Composer=X", "Genre=Jazz", "Track=4"});
        QCOMPARE(tag.GetDescription(), "Info");
        // Description and Comments share the trailer's single comment field.
        QCOMPARE(tag.GetComments(), "Info");
        // "Jazz" is stored as its number and read back as the name.
        QCOMPARE(tag.GetGenre(), "Jazz");
        QCOMPARE(tag.GetTrack(), "4");
        QCOMPARE(tag.GetComposer(), QString());
        QVERIFY(tag.tagid.isEmpty() && tag.tagdata.isEmpty());
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("meanwhile"); // what happens to the file before Write
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("after");

        const QByteArray audio = Audio(200);
        const Trailer full{"Title", "Artist", "Album", "1999", "Comment", 7, 17};
        Trailer hello = full;
        hello.title = "Hello";
        // The trailer is overwritten in the last 128 bytes; the file keeps its size.
        QTest::newRow("replaced in place") << audio + TrailerBytes(full) << "" << QStringList{"Title=Hello"}
                                           << true << audio + TrailerBytes(hello);
        Trailer lower = full;
        // The lower-case magic is rewritten as "TAG".
        lower.magic = "tAg";
        QTest::newRow("lower-case magic replaced in place")
            << audio + TrailerBytes(lower) << "" << QStringList{"Title=Hello"} << true
            << audio + TrailerBytes(hello);
        // The file loses 128 bytes after reading; Write finds no trailer at the end and appends
        // one, giving the same bytes as the in-place case.
        QTest::newRow("file lost its trailer: appended")
            << audio + TrailerBytes(full) << "strip" << QStringList{"Title=Hello"} << true
            << audio + TrailerBytes(hello);
        // Read as a 28-byte comment plus track '3' (51); written back unedited, the comment is cut
        // to 28, offset 125 becomes zero and 51 fills the track byte.
        const Trailer v10{.title = "T", .comment = "abcdefghijklmnopqrstuvwxyz0123", .genre = 5};
        QTest::newRow("30-byte comment comes back with byte 125 zero")
            << audio + TrailerBytes(v10) << "" << QStringList{} << true
            << audio
                   + TrailerBytes({.title = "T", .year = QByteArray(4, '\0'),
                                   .comment = "abcdefghijklmnopqrstuvwxyz01", .track = '3',
                                   .genre = 5});
        // Each value is cut to its width: title, artist and album 30, year 4, comments 28; track
        // 300 and genre Remix both come back as zero bytes.
        QTest::newRow("fields cut at their widths")
            << audio + TrailerBytes(full) << ""
            << QStringList{"Title=" + Repeat('t', 40), "Artist=" + Repeat('a', 31),
                           "Album=" + Repeat('b', 30), "Year=19999", "Comments=" + Repeat('c', 35),
                           "Track=300", "Genre=Remix"}
            << true
            << audio + "TAG" + Repeat('t', 30) + Repeat('a', 30) + Repeat('b', 30) + "1999"
                   + Repeat('c', 28) + QByteArray(3, '\0');
        // Major 1 gives version 1 with no trailer, so Write appends one after the whole file: Pop
        // is genre 13 and the unset track 0.
        const QByteArray major1 = Tag(1, QByteArray("TT\0\0\5\0Song", 10)) + audio;
        QTest::newRow("version 1 from an ID3v2 header: appended")
            << major1 << "" << QStringList{"Title=New", "Genre=Pop"} << true
            << major1 + TrailerBytes({.title = "New", .track = 0, .genre = 13});
        // Version 0: Write returns false and leaves the file as it was.
        QTest::newRow("no tag: untouched")
            << audio << "" << QStringList{"Title=New"} << false << audio;
        const QByteArray v23 = Tag(3, Text(3, "TIT2", "A")) + audio + TrailerBytes(full);
        // With an ID3v2 tag Write returns false and leaves even the trailer as it was.
        QTest::newRow("ID3v2 tag: untouched")
            << v23 << "" << QStringList{"Title=New"} << false << v23;
        // The path now names a folder: Write fails and ReadAll returns no bytes.
        QTest::newRow("file replaced by a folder: failure reported")
            << audio + TrailerBytes(full) << "folder" << QStringList{"Title=New"} << false
            << QByteArray();
        // The file is gone: Write fails and must not create it again.
        QTest::newRow("file gone: failure reported")
            << audio + TrailerBytes(full) << "delete" << QStringList{"Title=New"} << false
            << QByteArray();
    }

    void write()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, edits);
        const QString path = File(bytes);
        // The tagger reads the file here; the "meanwhile" changes fall between reading and Write.
        ID3Tagger tag(path);
        Apply(tag, edits);
        if (meanwhile == "strip")
            QVERIFY(QFile::resize(path, bytes.size() - 128));
        // Both cases remove the file first; "folder" then makes a folder at the same path.
        if (meanwhile == "folder" || meanwhile == "delete")
            QVERIFY(QFile::remove(path));
        if (meanwhile == "folder")
            QVERIFY(QDir().mkdir(path));
        QTEST(tag.Write(), "written");
        QTEST(ReadAll(path), "after");
        // Write must leave the folder in place and not recreate a deleted file.
        QCOMPARE(QFileInfo(path).isDir(), meanwhile == "folder");
        QCOMPARE(QFileInfo::exists(path), meanwhile != "delete");
    }

    // Positions are 64-bit: a trailer past 2 GiB is read and written where it
    // stands. The file is sparse, so it costs no disk space.
    void trailerPast2GiB()
    {
        // 3 GiB + 200 = 3,221,225,672 bytes, beyond the signed 32-bit range.
        const qint64 length = (qint64(3) << 30) + 200;
        const QString path = m_dir.filePath("large.mp3");
        {
            QFile file(path);
            // Resizing the empty file leaves a hole that holds no data blocks.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(length - 128));
            // Writing 128 bytes at length − 128 makes the file exactly length bytes long.
            QVERIFY(file.seek(length - 128));
            QCOMPARE(file.write(TrailerBytes({.title = "Far", .track = 1})), 128);
        }
        ID3Tagger tag(path);
        QCOMPARE(tag.version, 1);
        QCOMPARE(tag.GetTitle(), "Far");
        tag.SetTitle("Farther");
        QVERIFY(tag.Write());
        // Same size after Write: the trailer was overwritten where it stood, not appended.
        QCOMPARE(QFileInfo(path).size(), length);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(length - 128));
        QCOMPARE(file.read(128), TrailerBytes({.title = "Farther", .year = QByteArray(4, '\0'), .track = 1}));
        file.close();
        // Removes the 3 GiB file so it doesn't remain in the folder.
        QVERIFY(QFile::remove(path));
    }
};

VARO_TEST_GUILESS_MAIN(TestID3Writer)
#include "test_id3writer.moc"
