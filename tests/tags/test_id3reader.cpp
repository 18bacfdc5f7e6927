// Reading ID3 tags: the frame layouts of each major version, the ID3v1
// trailer, text encodings, genres, and broken or hostile files.
#include "id3bytes.h"
#include "tags/id3genres.h"
#include "testutils/testmain.h"

#include <sys/stat.h>

using namespace ID3Bytes;
using Ids = QList<QByteArray>;
using Positions = QList<qint64>;

// Each slot builds a file from the ID3Bytes helpers and hands it to a fresh ID3Tagger, which has
// read it by the time its constructor returns. The slot then checks the public fields (version,
// size, tagid, tagpos, tagdata) and the getters. QtTest runs each slot once per row of its _data
// slot.
class TestID3Reader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts files written so far, so each call to File gets a new name (f1.mp3, f2.mp3, …) and no
    // row reads bytes left by another.
    int m_files = 0;

    QString File(const QByteArray& bytes)
    {
        // WriteFile returns an empty path when the file can't be opened or fully written, so a
        // failed write shows up as a tagger built from no path.
        return WriteFile(m_dir, QStringLiteral("f%1.mp3").arg(++m_files), bytes);
    }

private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("version");
        // The tag size from the header: frames plus padding, without the 10-byte header itself.
        QTest::addColumn<int>("size");
        QTest::addColumn<Ids>("ids");
        // Offset of each frame header from the start of the file; a padded tag gets one extra
        // entry, where the padding begins.
        QTest::addColumn<Positions>("positions");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");

        const QByteArray long299(299, 'a');
        // A v2.2 text frame is 3 id bytes, 3 size bytes and the content, so "\0Song" makes 11
        // bytes: frames at 10 and 21, size 22.
        QTest::newRow("v2.2: three-letter ids, one skipped byte")
            << Tag(2, Text(2, "TT2", "Song") + Text(2, "TP1", "Band")) << 2 << 22
            << Ids{"TT2", "TP1"} << Positions{10, 21} << "Song" << "Band";
        // Each v2.3 frame here is a 10-byte header plus 5 content bytes: frames at 10 and 25,
        // padding from 40, size 30 + 20 = 50; the audio lies outside the tag.
        QTest::newRow("v2.3 with padding and audio")
            << Tag(3, Text(3, "TIT2", "Song") + Text(3, "TPE1", "Band"), 20) + Audio(50) << 3 << 50
            << Ids{"TIT2", "TPE1"} << Positions{10, 25, 40} << "Song" << "Band";
        // The hand-written size 00 00 01 2C is 300 read big-endian (encoding byte plus 299
        // letters); the frame ends at 10 + 10 + 300 = 320, where TPE1 starts, and size is 310 + 15
        // = 325.
        QTest::newRow("v2.3 frame size 00 00 01 2C")
            << Tag(3, "TIT2" + QByteArray("\0\0\1\x2c\0\0\0", 7) + long299 + Text(3, "TPE1", "Band"))
            << 3 << 325
            << Ids{"TIT2", "TPE1"} << Positions{10, 320} << QString(long299) << "Band";
        // In v2.4 the frame size is syncsafe: 02 2C gives 2 × 128 + 44 = 300, where a big-endian
        // read would give 556 and run past the tag.
        QTest::newRow("v2.4 syncsafe frame size 00 00 02 2C")
            << Tag(4, "TIT2" + QByteArray("\0\0\2\x2c\0\0\0", 7) + long299 + Text(4, "TPE1", "Band"))
            << 4 << 325
            << Ids{"TIT2", "TPE1"} << Positions{10, 320} << QString(long299) << "Band";
        // With no padding the tag ends at 25; the 0x55 audio bytes after it must not be taken for
        // frames.
        QTest::newRow("unpadded tag followed by audio")
            << Tag(3, Text(3, "TIT2", "Song")) + Audio(100) << 3 << 15 << Ids{"TIT2"}
            << Positions{10} << "Song" << "";
        // Header flag 0x80 (unsynchronisation) is expected to give size 0 and no frames, though
        // the header counts 15 bytes.
        QTest::newRow("unsynchronisation flag: a tag without frames")
            << Tag(3, Text(3, "TIT2", "Song"), 0, 0x80) << 3 << 0 << Ids{} << Positions{} << ""
            << "";
        // Header flag 0x40 (extended header) is expected to give the same empty result.
        QTest::newRow("extended header flag")
            << Tag(4, Text(4, "TIT2", "Song"), 0, 0x40) << 4 << 0 << Ids{} << Positions{} << ""
            << "";
        // With an ID3v2 tag present the trailer is not used: version stays 3 and the artist stays
        // empty.
        QTest::newRow("ID3v2 and trailer: only the ID3v2 tag counts")
            << Tag(3, Text(3, "TIT2", "Song")) + Audio(300)
                   + TrailerBytes({.title = "Other", .artist = "Else", .track = 1})
            << 3 << 15 << Ids{"TIT2"} << Positions{10} << "Song" << "";
        // Empty frames, as some taggers write them, hold no encoding byte.
        QTest::newRow("v2.3 empty TENC and TCOP before the title")
            << Tag(3, Frame(3, "TENC", "") + Frame(3, "TCOP", "") + Text(3, "TIT2", "Song")
                          + Text(3, "TPE1", "Band"))
            << 3 << 50 << Ids{"TENC", "TCOP", "TIT2", "TPE1"} << Positions{10, 20, 30, 45}
            << "Song" << "Band";
        // An empty v2.4 frame is its 10-byte header alone, so TIT2 starts at 20.
        QTest::newRow("v2.4 empty frame before the title")
            << Tag(4, Frame(4, "TENC", "") + Text(4, "TIT2", "Song")) << 4 << 25
            << Ids{"TENC", "TIT2"} << Positions{10, 20} << "Song" << "";
        // Empty v2.2 frames take 6 bytes each: positions 10, 16, 22, then 22 + 11 = 33; size 6 + 6
        // + 11 + 11 = 34.
        QTest::newRow("v2.2 empty frames before the title")
            << Tag(2, Frame(2, "TEN", "") + Frame(2, "TCR", "") + Text(2, "TT2", "Song")
                          + Text(2, "TP1", "Band"))
            << 2 << 34 << Ids{"TEN", "TCR", "TT2", "TP1"} << Positions{10, 16, 22, 33}
            << "Song" << "Band";
        // Only the first three bytes change, so the mark must be matched in any case.
        QTest::newRow("mark in lower case")
            << "id3" + Tag(3, Text(3, "TIT2", "Song")).mid(3) << 3 << 15 << Ids{"TIT2"}
            << Positions{10} << "Song" << "";
    }

    void layouts()
    {
        QFETCH(QByteArray, bytes);
        const ID3Tagger tag(File(bytes));
        QTEST(tag.version, "version");
        QTEST(int(tag.size), "size");
        QTEST(tag.tagid, "ids");
        QTEST(tag.tagpos, "positions");
        QTEST(tag.GetTitle(), "title");
        QTEST(tag.GetArtist(), "artist");
        // Each id read has exactly one body in tagdata.
        QCOMPARE(tag.tagdata.size(), tag.tagid.size());
    }

    void trailers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("fields"); // title, artist, album, year, comment
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("genre");

        // Genre byte 17 is named through the genre table; track 7 comes back as text.
        QTest::newRow("ID3v1.1 with a track number")
            << Audio(300)
                   + TrailerBytes({"Title", "Artist", "Album", "1999", "Comment", 7, 17})
            << 1 << QStringList{"Title", "Artist", "Album", "1999", "Comment"} << "7" << "Rock";
        // With track -1 all 30 comment bytes are filled, yet the reader takes 28 and reads the
        // last, '3' (51), as the track; E9 in the title is read as Latin-1, trailing blanks stay,
        // and the empty year comes back as four NUL characters.
        QTest::newRow("ID3v1.0: a 30-byte comment, its last byte read as the track")
            << Audio(300)
                   + TrailerBytes({.title = "Caf\xe9  ", .comment = "abcdefghijklmnopqrstuvwxyz0123",
                                   .genre = 0})
            << 1 << QStringList{"Café  ", "", "", QString(4, QChar(0)), "abcdefghijklmnopqrstuvwxyz01"}
            << "51" << "Blues";
        // Track byte 0 is reported as "0"; genre 255 maps to "None".
        QTest::newRow("track 0, genre 255")
            << Audio(1) + TrailerBytes({.title = "T", .track = 0, .genre = 255}) << 1
            << QStringList{"T", "", "", QString(4, QChar(0)), ""} << "0" << "None";
        // A genre byte with no row in the table is reported as its number.
        QTest::newRow("genre outside the list")
            << Audio(1) + TrailerBytes({.title = "T", .track = 2, .genre = 200}) << 1
            << QStringList{"T", "", "", QString(4, QChar(0)), ""} << "2" << "200";
        // One audio byte makes the file 129 bytes; the lower-case magic "tag" is still accepted.
        QTest::newRow("magic in lower case, 129 bytes")
            << Audio(1) + TrailerBytes({.title = "T", .track = 1, .magic = "tag"}) << 1
            << QStringList{"T", "", "", QString(4, QChar(0)), ""} << "1" << "None";
        // A file of exactly 128 bytes is expected to give version 0 and empty fields.
        QTest::newRow("exactly 128 bytes: not read")
            << TrailerBytes({.title = "T", .track = 1}) << 0 << QStringList{"", "", "", "", ""}
            << "" << "";
        QTest::newRow("no magic")
            << Audio(300) + TrailerBytes({.title = "T", .magic = "TAX"}) << 0
            << QStringList{"", "", "", "", ""} << "" << "";
    }

    void trailers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, fields);
        const ID3Tagger tag(File(bytes));
        QTEST(tag.version, "version");
        QCOMPARE((QStringList{tag.GetTitle(), tag.GetArtist(), tag.GetAlbum(), tag.GetYear(),
                              tag.GetComments()}),
                 fields);
        // A trailer has one comment field, and both getters return it.
        QCOMPARE(tag.GetDescription(), tag.GetComments());
        QTEST(tag.GetTrack(), "track");
        QTEST(tag.GetGenre(), "genre");
        // Trailer fields are held apart from the frame lists, which stay empty.
        QVERIFY(tag.tagid.isEmpty());
        // Getters with no ID3v1 field, and GetTag, give a null string rather than an empty one.
        for (const QString& text : {tag.GetComposer(), tag.GetLyrics(), tag.GetDiscNum(),
                                    tag.GetBPM(), tag.GetTag("TIT2")})
            QCOMPARE(text, QString());
    }

    void encodings_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QByteArray>("content"); // encoding byte, then the text
        QTest::addColumn<QString>("title");

        // Encoding byte 0 decodes E9 as Latin-1.
        QTest::newRow("ISO-8859-1") << 3 << QByteArray("\0Caf\xe9", 5) << "Café";
        // A trailing NUL terminator is dropped from the value.
        QTest::newRow("ISO-8859-1, terminated") << 3 << QByteArray("\0Song\0", 6) << "Song";
        // Encoding 1 reads a byte order mark: FF FE means little-endian units, so 41 00 is "A".
        QTest::newRow("UTF-16, little-endian mark")
            << 3 << QByteArray("\1\xff\xfe" "A\0B\0", 7) << "AB";
        // FE FF switches to big-endian: 00 E9 is "é".
        QTest::newRow("UTF-16, big-endian mark")
            << 3 << QByteArray("\1\xfe\xff\0A\0\xe9", 7) << "Aé";
        QTest::newRow("UTF-16, terminated") << 3 << QByteArray("\1\xff\xfe" "A\0\0\0", 7) << "A";
        // The units D83D and DE00, stored little-endian, must join into one character rather than
        // two.
        QTest::newRow("UTF-16, surrogate pair")
            << 3 << QByteArray("\1\xff\xfe\x3d\xd8\x00\xde", 7) << QString::fromUtf8("\xf0\x9f\x98\x80");
        // With no mark the units are read big-endian, 00 41 and 00 42, and the fifth byte, short
        // of a unit, is dropped.
        QTest::newRow("UTF-16, no mark, odd last byte")
            << 3 << QByteArray("\1\0A\0B\0", 6) << "AB";
        // Encoding 2 is big-endian with no mark.
        QTest::newRow("UTF-16BE") << 4 << QByteArray("\2\0C\0\xe9", 5) << "Cé";
        // A NUL unit separates two values; the second carries its own big-endian mark, and the
        // values are joined with nothing between.
        QTest::newRow("UTF-16, two values each with its mark")
            << 4 << QByteArray("\1\xff\xfe" "A\0\0\0\xfe\xff\0B", 11) << "AB";
        QTest::newRow("UTF-8") << 4 << "\3" + QString("Ünï").toUtf8() << "Ünï";
        // NUL-separated UTF-8 values are joined as well.
        QTest::newRow("UTF-8, two values") << 4 << QByteArray("\3A\0B", 4) << "AB";
        // An encoding byte above 3 falls back to Latin-1.
        QTest::newRow("unknown encoding byte: ISO-8859-1")
            << 3 << QByteArray("\7Caf\xe9", 5) << "Café";
        QTest::newRow("v2.2 UTF-16") << 2 << QByteArray("\1\xff\xfe" "A\0", 5) << "A";
    }

    void encodings()
    {
        QFETCH(int, major);
        QFETCH(QByteArray, content);
        // v2.2 names the title frame TT2, later versions TIT2.
        const ID3Tagger tag(File(Tag(major, Frame(major, major == 2 ? "TT2" : "TIT2", content))));
        QTEST(tag.GetTitle(), "title");
    }

    void frameGenres_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("genre");

        const auto latin1 = [](const char* text) { return '\0' + QByteArray(text); };
        // A number, bare or in parentheses, is looked up in the genre table: 17 is Rock.
        QTest::newRow("(17)") << latin1("(17)") << "Rock";
        QTest::newRow("17") << latin1("17") << "Rock";
        // Text after the parentheses stops the lookup; only the parentheses are dropped, giving
        // "17Rock".
        QTest::newRow("(17)Rock") << latin1("(17)Rock") << "17Rock";
        QTest::newRow("a name") << latin1("Rock") << "Rock";
        // The keys RX and CR match in any case, with or without parentheses.
        QTest::newRow("(RX)") << latin1("(RX)") << "Remix";
        QTest::newRow("rx") << latin1("rx") << "Remix";
        QTest::newRow("(CR)") << latin1("(CR)") << "Cover";
        QTest::newRow("255") << latin1("255") << "None";
        QTest::newRow("(133)") << latin1("(133)") << "Afro-Punk";
        // Number keys end at 147, so 148 comes back unchanged.
        QTest::newRow("148") << latin1("148") << "148";
        // Lookup is by exact key text: a leading zero or blank keeps the value as stored.
        QTest::newRow("017") << latin1("017") << "017";
        QTest::newRow("leading blank") << latin1(" 17") << " 17";
        QTest::newRow("empty") << latin1("") << "";
        // The UTF-16 text is decoded first, then "(13)" maps to Pop.
        QTest::newRow("UTF-16 (13)") << QByteArray("\1\xff\xfe(\0" "1\0" "3\0)\0", 11) << "Pop";
    }

    void frameGenres()
    {
        QFETCH(QByteArray, content);
        const ID3Tagger tag(File(Tag(3, Frame(3, "TCON", content))));
        QTEST(tag.GetGenre(), "genre");
        // GetTag matches the id in any case and converts the genre as GetGenre does.
        QTEST(tag.GetTag("tcon"), "genre");
    }

    void genreTable()
    {
        // 151 rows: number keys 0 to 147 and three keyed rows.
        QCOMPARE(ID3Genres::Count(), 151);
        for (int row = 0; row < ID3Genres::Count(); ++row) {
            QCOMPARE(ID3Genres::KeyForName(ID3Genres::Name(row)), ID3Genres::Key(row));
            QCOMPARE(ID3Genres::NameForKey(ID3Genres::Key(row)), ID3Genres::Name(row));
            // Rows below 148 are keyed by their own number.
            QCOMPARE(ID3Genres::Key(row), row < 148 ? QString::number(row) : ID3Genres::Key(row));
        }
        // Names keep the doubled ampersand; the writer test expects "r&&b" to match this row and
        // "R&B" not to.
        QCOMPARE(ID3Genres::Name(14), "R&&B");
        QCOMPARE(ID3Genres::Name(79), "Hard Rock");
        QCOMPARE(ID3Genres::Name(80), "Folk");
        QCOMPARE(ID3Genres::Name(133), "Afro-Punk");
        QCOMPARE(ID3Genres::Name(147), "SynthPop");
        QCOMPARE((QStringList{ID3Genres::Key(148), ID3Genres::Key(149), ID3Genres::Key(150)}),
                 (QStringList{"RX", "CR", "255"}));
    }

    // Every field getter on each id form; the first of two frames answers;
    // GetTag converts genres only for the genre ids.
    void frameGetters_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("v2.2") << 2;
        QTest::newRow("v2.3") << 3;
        QTest::newRow("v2.4") << 4;
    }

    void frameGetters()
    {
        QFETCH(int, major);
        const bool v22 = major == 2;
        // Picks the three-letter id for v2.2, the four-letter one otherwise.
        const auto text = [&](const char* id23, const char* id22, const QByteArray& value) {
            return Text(major, v22 ? id22 : id23, value);
        };
        // COMM holds encoding 0, language "eng", an empty description and "Nice", expected back as
        // "engNice"; the second TIT2 at the end checks that the first frame of an id answers.
        const QByteArray frames = text("TIT2", "TT2", "Title") + text("TPE1", "TP1", "Artist")
            + text("TALB", "TAL", "Album") + text("TCON", "TCO", "(13)")
            + text("TRCK", "TRK", "3/12") + Frame(major, v22 ? "COM" : "COMM", QByteArray("\0eng\0Nice", 9))
            + text("TIT3", "TT3", "Info") + text("TYER", "TYE", "2001")
            + text("TCOM", "TCM", "Composer") + text("USLT", "ULT", "Lyrics")
            + text("TPOS", "TPA", "1/2") + text("TBPM", "TBP", "120")
            + text("TIT2", "TT2", "Second title");
        const ID3Tagger tag(File(Tag(major, frames, 64)));
        QCOMPARE(tag.version, major);
        QCOMPARE((QStringList{tag.GetTitle(), tag.GetArtist(), tag.GetAlbum(), tag.GetGenre(),
                              tag.GetTrack(), tag.GetComments(), tag.GetDescription(),
                              tag.GetYear(), tag.GetComposer(), tag.GetLyrics(), tag.GetDiscNum(),
                              tag.GetBPM()}),
                 (QStringList{"Title", "Artist", "Album", "Pop", "3/12", "engNice", "Info", "2001",
                              "Composer", "Lyrics", "1/2", "120"}));
        // Lower-case ids are found too.
        const QString titleId = v22 ? "tt2" : "tit2";
        const QString genreId = v22 ? "TCO" : "TCON";
        QCOMPARE(tag.GetTag(titleId), "Title");
        // GetTag converts "(13)" to Pop for each version's genre id.
        QCOMPARE(tag.GetTag(genreId), "Pop");
        QCOMPARE(tag.GetTag("XXXX"), QString());
    }

    // Bytes: encoding 1, "eng", a mark FF FE with the 00 00 terminator of an empty description,
    // then a second mark and "Ni" little-endian.
    void commentEncodings()
    {
        // The language code stays in front; description and text are decoded.
        const QByteArray utf16 = QByteArray("\1eng\xff\xfe\0\0\xff\xfeN\0i\0", 14);
        const ID3Tagger tag(File(Tag(3, Frame(3, "COMM", utf16))));
        QCOMPARE(tag.GetComments(), "engNi");
    }

    void broken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");

        const QByteArray song = Text(3, "TIT2", "Song");
        // The header size FF FF FF FF far exceeds the file; the frame inside the file must still
        // be read.
        QTest::newRow("tag size FF FF FF FF")
            << QByteArray("ID3\3\0\0\xff\xff\xff\xff", 10) + song + Audio(20) << 3 << "Song" << "";
        // TPE1 claims a huge size but only the encoding byte and "Ban" remain; the body is
        // expected to be cut at the end of the file.
        QTest::newRow("frame running past the end of the file")
            << Tag(3, song + QByteArray("TPE1\xff\xff\xff\xff\0\0\0Ban", 14)) << 3 << "Song"
            << "Ban";
        QTest::newRow("v2.2 frame size FF FF FF")
            << Tag(2, Text(2, "TT2", "Song") + QByteArray("TP1\xff\xff\xff\0Ba", 9)) << 2
            << "Song" << "Ba";
        // Six bytes can't hold a 10-byte frame header, so no TPE1 is read.
        QTest::newRow("frame cut inside its header")
            << Tag(3, song + QByteArray("TPE1\0\0", 6)) << 3 << "Song" << "";
        // Files shorter than the 10-byte header give version 0.
        QTest::newRow("zero-length file") << QByteArray() << 0 << "" << "";
        QTest::newRow("two bytes") << QByteArray("ID") << 0 << "" << "";
        QTest::newRow("the mark alone") << QByteArray("ID3") << 0 << "" << "";
        // The version byte is read though the header is cut short; no frames follow.
        QTest::newRow("header cut after the version") << QByteArray("ID3\3\0") << 3 << "" << "";
        // Major 0 reports version 0 and major 1 reports 1, both with no frames read.
        QTest::newRow("major version 0") << Tag(0, QByteArray("T\0\0\5\0Song", 9) + Audio(8)) << 0 << "" << "";
        QTest::newRow("major version 1") << Tag(1, QByteArray("TT\0\0\5\0Song", 10) + Audio(8)) << 1 << "" << "";
        // Majors above 4 are reported but their frames are not read.
        QTest::newRow("major version 5") << Tag(5, Text(4, "TIT2", "Song")) << 5 << "" << "";
        QTest::newRow("major version 255") << Tag(255, song) << 255 << "" << "";
        // Revision FF refuses the tag though major 3 and size 15 are valid.
        QTest::newRow("revision 255")
            << QByteArray("ID3\3\xff\0\0\0\0\x0f", 10) + song << 3 << "" << "";
        // An FF byte in a frame id ends the frame list, so the TPE1 body after it is never read.
        QTest::newRow("frame id holding FF ends the frames")
            << Tag(3, song + QByteArray("TP\xff" "1", 4) + Text(3, "TPE1", "Band").mid(4)) << 3
            << "Song" << "";
        QTest::newRow("tag of 0 bytes") << Tag(3, QByteArray()) + Audio(40) << 3 << "" << "";
    }

    void broken()
    {
        QFETCH(QByteArray, bytes);
        const ID3Tagger tag(File(bytes));
        QTEST(tag.version, "version");
        QTEST(tag.GetTitle(), "title");
        QTEST(tag.GetArtist(), "artist");
        QCOMPARE(tag.tagdata.size(), tag.tagid.size());
        // tagpos may hold one entry more than tagid (the start of padding), never more.
        QVERIFY(tag.tagpos.size() - tag.tagid.size() <= 1);
        // The check fails if any body was sized by a header value beyond the bytes in the file.
        qsizetype held = 0;
        for (const QByteArray& body : tag.tagdata)
            held += body.size();
        QVERIFY(held <= bytes.size());
    }

    void notAFile_data()
    {
        QTest::addColumn<QString>("path");
        // A null path, a missing file, a folder and a named pipe must all yield a tagger with no
        // tag.
        QTest::newRow("no path") << QString();
        QTest::newRow("missing") << m_dir.filePath("missing.mp3");
        QTest::newRow("folder") << m_dir.path();
        QTest::newRow("pipe") << m_dir.filePath("pipe.mp3");
    }

    void notAFile()
    {
        QFETCH(QString, path);
        // The pipe is made in the slot, only for its own row.
        if (path.endsWith("pipe.mp3"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A pipe would block a reader that opened it: it is never opened.
        const ID3Tagger tag(path);
        QCOMPARE(tag.version, 0);
        QVERIFY(tag.tagid.isEmpty());
        QCOMPARE(tag.GetTitle(), QString());
    }
};

VARO_TEST_GUILESS_MAIN(TestID3Reader)
#include "test_id3reader.moc"
