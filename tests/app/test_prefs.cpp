/*
 * Tests the preferences and favourites files: ten integer preference globals are written as XML
 * text, read back, and clamped when read or used, and the favourites document is loaded from files
 * in many declared encodings and saved back as UTF-8. Each test starts from the defaults and an
 * empty prefs folder made by init. Preference tests pass text through PrefsFileText,
 * XmlFile::LoadText and ReadPrefs on the shared prefsxml document. Favourites tests load into and
 * save from the shared favesxml document and check the bytes on disk with ReadAll. Saves are also
 * checked against the size bound the reader applies and against refused writes, which must leave
 * the old file as it was.
 */
#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "app/xmlreader.h"
#include "testutils/filebytes.h"
#include "testutils/filesizelimit.h"
#include "testutils/memoryfigures.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QElapsedTimer>
#include <functional>
#include <limits>
#include <time.h>

using namespace VaroGlobals;

namespace {
using TestUtils::ReadAll;

// Parses the text into the shared prefsxml and copies its values into the globals. A failed load
// is recorded as a test failure and returns from this helper only, so the calling test goes on.
void ReadText(const QByteArray& text)
{
    QVERIFY(XmlFile::LoadText(prefsxml, text));
    ReadPrefs(prefsxml);
}

// The order matches the "values" column of reading_data: timer, wtop, wleft, width, height,
// savewin, volume, bass, treble, thbsize. Index 6 is the volume and index 9 the thumbnail size.
QList<int> AllValues()
{
    return {varotimer, varotop, varoleft, varowidth, varoheight, varosavewin,
            varovolume, varobass, varotreble, varothumbs};
}

} // namespace

class TestPrefs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Defaults first, then a fresh empty folder, so every test starts with the globals at their
    // defaults and no files on disk. refusedSaveKeepsOldFile relies on this when it counts exactly
    // one file in the folder.
    void init()
    {
        SetPrefDefaults();
        QDir(PrefsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(PrefsFolder()));
    }

    void prefsFolderIsInConfigHome()
    {
        // The folder lies under the test sandbox home, in its .config.
        QCOMPARE(PrefsFolder(), TestUtils::SandboxHome() + "/.config/Varolune");
    }

    void defaultsFileIsExact()
    {
        // The defaults are saved byte for byte: a fixed element order, one element per line, each
        // value in an nval attribute. savewin is 1, so the default bounds 100, 30, 700 and 506 are
        // written as they are.
        QVERIFY(SavePrefsFile());
        QCOMPARE(ReadAll(PrefsFolderItem(PrefsFileName)),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<preferences>\n"
                            "<timer nval=\"5\"/>\n"
                            "<wtop nval=\"100\"/>\n"
                            "<wleft nval=\"30\"/>\n"
                            "<width nval=\"700\"/>\n"
                            "<height nval=\"506\"/>\n"
                            "<savewin nval=\"1\"/>\n"
                            "<volume nval=\"128\"/>\n"
                            "<bass nval=\"0\"/>\n"
                            "<treble nval=\"0\"/>\n"
                            "<thbsize nval=\"1\"/>\n"
                            "</preferences>\n"));
    }

    // Any rule other than 1 stores the default bounds and 0, and leaves the
    // globals as they are for the rest of the run.
    void windowRule_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QByteArray>("bounds");
        // Rule 1 writes the globals' own bounds 50, 60, 800 and 600 with savewin 1.
        QTest::newRow("keep") << 1
            << QByteArray("<wtop nval=\"50\"/>\n<wleft nval=\"60\"/>\n<width nval=\"800\"/>\n"
                          "<height nval=\"600\"/>\n<savewin nval=\"1\"/>\n");
        // One expected block serves every rule other than 1: the default bounds, with savewin
        // written as 0 whatever rule was set.
        const QByteArray defaults("<wtop nval=\"100\"/>\n<wleft nval=\"30\"/>\n"
                                  "<width nval=\"700\"/>\n<height nval=\"506\"/>\n"
                                  "<savewin nval=\"0\"/>\n");
        QTest::newRow("off") << 0 << defaults;
        QTest::newRow("two") << 2 << defaults;
        QTest::newRow("negative") << -1 << defaults;
    }
    void windowRule()
    {
        QFETCH(int, rule);
        QFETCH(QByteArray, bounds);
        varosavewin = rule;
        varotop = 50, varoleft = 60, varowidth = 800, varoheight = 600;
        // Only the text is made here; nothing is saved to disk.
        const QByteArray text = PrefsFileText();
        QVERIFY2(text.contains(bounds), text.constData());
        // The globals keep the bounds and the rule itself, for example 2, even though the text
        // just made says 0.
        QCOMPARE(QList<int>({varotop, varoleft, varowidth, varoheight, varosavewin}),
                 QList<int>({50, 60, 800, 600, rule}));
    }

    void writtenValuesReadBack()
    {
        // The edges of each range (volume 0, bass -256, treble 256, thumbs 0) must round-trip
        // unchanged, so writing clamps nothing that is in range. A negative top and a large left
        // are kept too.
        varotimer = 17, varovolume = 0, varobass = -256, varotreble = 256, varothumbs = 0;
        varotop = -20, varoleft = 2000, varowidth = 1024, varoheight = 768;
        const QList<int> written = AllValues();
        QVERIFY(PrefsFileText().contains("<bass nval=\"-256\"/>"));
        // ReadText already sets the globals from the text. Resetting to the defaults and reading
        // prefsxml again shows the values come from the document and not from globals left over.
        ReadText(PrefsFileText());
        SetPrefDefaults();
        ReadPrefs(prefsxml);
        QCOMPARE(AllValues(), written);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("values"); // timer, wtop, wleft, width, height,
                                                // savewin, volume, bass, treble, thbsize
        const QList<int> d{5, 100, 30, 700, 506, 1, 128, 0, 0, 1};
        // Copies the defaults and changes a single index, so each row names only the value it
        // expects to differ. For example, with(6, 9) is the defaults with the volume set to 9.
        auto with = [&](int index, int value) { QList<int> v = d; v[index] = value; return v; };
        QTest::newRow("empty root") << QByteArray("<preferences/>") << d;
        QTest::newRow("timer only") << QByteArray("<preferences><timer nval=\"12\"/></preferences>")
                                    << with(0, 12);
        // The root's name is not checked: a volume under <prefs> is still read.
        QTest::newRow("other root name") << QByteArray("<prefs><volume nval=\"9\"/></prefs>")
                                         << with(6, 9);
        // A missing nval and nval "abc" both end as a timer of 1. Val gives 0 for "abc" (see
        // val_data), and the timer's lower bound of 1 (row "timer zero" in clampedAtUse) lifts
        // that 0 to 1.
        QTest::newRow("no nval") << QByteArray("<preferences><timer/></preferences>") << with(0, 1);
        QTest::newRow("nval abc") << QByteArray("<preferences><timer nval=\"abc\"/></preferences>")
                                  << with(0, 1);
        // Two wtop elements: the second one read, 2, replaces the first.
        QTest::newRow("later wins")
            << QByteArray("<preferences><wtop nval=\"1\"/><wtop nval=\"2\"/></preferences>")
            << with(1, 2);
        // Only direct children of the root are read, so a timer inside <group> leaves every
        // default in place.
        QTest::newRow("nested ignored")
            << QByteArray("<preferences><group><timer nval=\"9\"/></group></preferences>") << d;
        // Element names are matched without regard to case, so THBSIZE sets the thumbnail size.
        QTest::newRow("names ignore case")
            << QByteArray("<preferences><THBSIZE nval=\"0\"/></preferences>") << with(9, 0);
        QTest::newRow("comments and text passed over")
            << QByteArray("<preferences><!-- x -->text<bass nval=\"-3\"/></preferences>")
            << with(7, -3);
        // Out of range: clamped as read, so never written back.
        QTest::newRow("volume too high")
            << QByteArray("<preferences><volume nval=\"100000\"/></preferences>") << with(6, 255);
        // The lowest int is clamped up to the timer's minimum of 1, with no overflow.
        QTest::newRow("slideshow at the integer minimum")
            << QByteArray("<preferences><timer nval=\"-2147483648\"/></preferences>") << with(0, 1);
        // A bass of -999 is raised to -256, and a thumbnail size of 3 ends as 1.
        QTest::newRow("bass too low, thumbnail size too high")
            << QByteArray("<preferences><bass nval=\"-999\"/><thbsize nval=\"3\"/></preferences>")
            << [&] { QList<int> v = with(7, -256); v[9] = 1; return v; }();
        // A width of 5 becomes 700 and a height of -1 becomes 400, not the default height of 506.
        QTest::newRow("width and height too small")
            << QByteArray("<preferences><width nval=\"5\"/><height nval=\"-1\"/></preferences>")
            << [&] { QList<int> v = with(3, 700); v[4] = 400; return v; }();
    }
    void reading()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, values);
        ReadText(body);
        QCOMPARE(AllValues(), values);
    }

    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        const int max = std::numeric_limits<int>::max();
        const int min = std::numeric_limits<int>::min();
        // Traced results of Val: leading spaces are skipped and a sign is taken, reading stops at
        // the first non-digit ("12abc" gives 12), fractions are cut toward zero ("-3.9" gives -3),
        // an exponent is applied ("1e3" gives 1000), and a space after the sign gives 0. Values
        // past int's range, including "1e400", give int's max or min.
        const struct { const char* text; int value; } rows[] = {
            {"12", 12}, {" 7", 7}, {"-256", -256}, {"+5", 5}, {"12abc", 12}, {"abc", 0},
            {"", 0}, {"3.9", 3}, {"-3.9", -3}, {".5", 0}, {"1e3", 1000}, {"- 4", 0},
            {"99999999999", max}, {"-99999999999", min}, {"1e400", max},
        };
        for (const auto& row : rows)
            QTest::newRow(row.text) << QString(row.text) << row.value;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(Val(text), value);
    }

    void clampedAtUse_data()
    {
        QTest::addColumn<int*>("global");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("used");
        // The rows show the bounds Clamped applies: timer 1 to 3600, volume 0 to 255, bass at
        // least -256, thumbs 7 down to 1, width 10 replaced by 700, height 10 replaced by 400. A
        // treble of 100 is in range and comes back unchanged.
        QTest::newRow("timer zero") << &varotimer << 0 << 1;
        QTest::newRow("timer huge") << &varotimer << 5000000 << 3600;
        QTest::newRow("volume high") << &varovolume << 300 << 255;
        QTest::newRow("volume low") << &varovolume << -1 << 0;
        QTest::newRow("bass low") << &varobass << -1000 << -256;
        QTest::newRow("treble in range") << &varotreble << 100 << 100;
        QTest::newRow("thumbs") << &varothumbs << 7 << 1;
        QTest::newRow("width small") << &varowidth << 10 << 700;
        QTest::newRow("height small") << &varoheight << 10 << 400;
    }
    void clampedAtUse()
    {
        QFETCH(int*, global);
        QFETCH(int, stored);
        QFETCH(int, used);
        *global = stored;
        // Clamped returns a bounded copy. The next check shows the global itself still holds the
        // stored value, so clamping at use never writes back.
        QCOMPARE(Clamped(*global), used);
        QCOMPARE(*global, stored);
    }

    void favesRoundTrip()
    {
        // An empty favourites list must survive a save: the root keeps the name favorites, it has
        // no children, and the UTF-8 declaration comes first.
        QVERIFY(XmlFile::LoadText(favesxml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<favorites>\n</favorites>"));
        QVERIFY(SaveFavesFile());
        // A separate document, so the checks read the file on disk and not favesxml.
        pugi::xml_document back;
        QVERIFY(XmlFile::Load(back, PrefsFolderItem(FavesFileName)));
        QCOMPARE(QString(back.document_element().name()), QString("favorites"));
        QVERIFY(back.document_element().first_child().empty());
        QVERIFY(ReadAll(PrefsFolderItem(FavesFileName)).startsWith(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }

    // A favourites file written by another tool in any encoding that it
    // declares keeps its texts through every save and start: what is
    // written says what it is.
    void favesKeepTheirTextsThroughSaves_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        // Builds the file's text with an XML declaration naming the encoding, and one category
        // whose name is the row's text.
        const auto declared = [](const char* encoding, const QString& name) {
            return "<?xml version=\"1.0\" encoding=\"" + QString::fromLatin1(encoding) + "\"?>\n<favorites>\n\t<cat name=\""
                + name + "\"/>\n</favorites>\n";
        };
        // Converts the whole text, declaration included, to the given encoding, with a byte order
        // mark when bom is set.
        const auto encoded = [](const char* encoding, const QString& text, bool bom) {
            QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encoder(text));
        };
        const QString cafe = QString::fromUtf8("Café crème");
        QTest::newRow("UTF-8") << encoded("UTF-8", declared("UTF-8", cafe), false) << cafe;
        QTest::newRow("UTF-8 with BOM") << encoded("UTF-8", declared("UTF-8", cafe), true) << cafe;
        QTest::newRow("ISO-8859-1") << encoded("ISO-8859-1", declared("ISO-8859-1", cafe), false) << cafe;
        // The declaration says only "UTF-16" (or "UTF-32" below), so the byte order must come from
        // the mark that the bom flag writes.
        QTest::newRow("UTF-16 LE") << encoded("UTF-16LE", declared("UTF-16", cafe), true) << cafe;
        QTest::newRow("UTF-16 BE") << encoded("UTF-16BE", declared("UTF-16", cafe), true) << cafe;
        QTest::newRow("UTF-32 LE") << encoded("UTF-32LE", declared("UTF-32", cafe), true) << cafe;
        const QString quoted = QString::fromUtf8("Café “crème” – 5€");
        // The curly quotes, the dash and the euro sign are characters that ISO-8859-1 lacks, so
        // this row only passes if windows-1252 is honoured as named.
        QTest::newRow("windows-1252") << encoded("windows-1252", declared("windows-1252", quoted), false) << quoted;
        const QString euro = QString::fromUtf8("Œuvre crème 5€");
        QTest::newRow("ISO-8859-15") << encoded("ISO-8859-15", declared("ISO-8859-15", euro), false) << euro;
        // The declared name has no dash, but the bytes are ISO-8859-1, and the name must still be
        // understood.
        QTest::newRow("ISO8859-1 spelt without its dash")
            << encoded("ISO-8859-1", declared("ISO8859-1", cafe), false) << cafe;
        const QString tokyo = QString::fromUtf8("東京のカフェ ｶﾌｪ");
        QTest::newRow("Shift_JIS") << encoded("Shift_JIS", declared("Shift_JIS", tokyo), false) << tokyo;
        // The encoding name is written in single quotes, which the declaration also allows.
        QTest::newRow("EUC-JP, single quotes")
            << encoded("EUC-JP", declared("EUC-JP", tokyo).replace("\"EUC-JP\"", "'EUC-JP'"), false) << tokyo;
        const QString beijing = QString::fromUtf8("北京咖啡馆");
        QTest::newRow("GB18030") << encoded("GB18030", declared("GB18030", beijing), false) << beijing;
    }
    void favesKeepTheirTextsThroughSaves()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        const QString path = PrefsFolderItem(FavesFileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        QStringList names{name};
        // Two rounds. The second round loads the UTF-8 file the first round saved, so the original
        // name must survive that conversion as well as the first read.
        for (const char* added : {"Über", "Ünïcode ☃"}) {
            // A start, then a category added and saved.
            QVERIFY(XmlFile::Load(favesxml, path));
            QStringList read;
            for (const pugi::xml_node cat : favesxml.document_element().children("cat"))
                read << XmlFile::Value(cat.attribute("name").value());
            // Every name added so far must be read back, in order, before the next one is added.
            QCOMPARE(read, names);
            favesxml.document_element().append_child("cat").append_attribute("name") = added;
            names << QString::fromUtf8(added);
            QVERIFY(SaveFavesFile());
            // After each save the file declares UTF-8 and holds the original name as UTF-8 bytes,
            // whatever encoding it came in.
            QVERIFY(ReadAll(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
            QVERIFY(ReadAll(path).contains(name.toUtf8()));
        }
    }

    // Only the declaration at the very start says the encoding: an
    // instruction that merely starts with "xml" says nothing of it, and
    // the text stays in the encoding XML takes without a declaration.
    void onlyTheDeclarationNamesTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The body is always UTF-8. If ISO-8859-1 from an instruction were taken as the encoding,
        // the two bytes of each "é" would read as two characters and the compare would fail.
        const QByteArray cat = QString::fromUtf8("<favorites><cat name=\"Café crème\"/></favorites>").toUtf8();
        // No declaration at all, so the text is read as UTF-8.
        QTest::newRow("an instruction first") << "<?xml-stylesheet href=\"a.xsl\" encoding=\"ISO-8859-1\"?>" + cat;
        QTest::newRow("an instruction after the declaration")
            << "<?xml version=\"1.0\"?><?xml-x encoding=\"ISO-8859-1\"?>" + cat;
        QTest::newRow("an instruction after a declaration naming UTF-8")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xmlx encoding=\"ISO-8859-1\"?>" + cat;
    }
    void onlyTheDeclarationNamesTheEncoding()
    {
        QFETCH(QByteArray, file);
        QVERIFY(XmlFile::LoadText(favesxml, file));
        QCOMPARE(XmlFile::Value(favesxml.document_element().child("cat").attribute("name").value()),
                 QString::fromUtf8("Café crème"));
    }

    // A file whose declared encoding cannot be decoded is refused whole,
    // never loaded as its raw bytes.
    void favesInAnEncodingThatCannotBeReadAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("unknown name")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>\n<favorites><cat name=\"Caf\xe9\"/></favorites>");
        // Each row's name says why its declared encoding cannot be decoded.
        QTest::newRow("bytes Shift_JIS does not have")
            << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<favorites><cat name=\"\x81\x20\"/></favorites>");
        QTest::newRow("UTF-16 declared in one-byte text")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<favorites><cat name=\"x\"/></favorites>");
    }
    void favesInAnEncodingThatCannotBeReadAreRefused()
    {
        QFETCH(QByteArray, file);
        QVERIFY(!XmlFile::LoadText(favesxml, file));
        // The failed load leaves the document with no root, so no part of the refused file stays
        // loaded.
        QVERIFY(!favesxml.document_element());
    }

    // Entities declared in the file's DOCTYPE are read with their text, so
    // names and notes show and save as written; the DOCTYPE itself is not
    // written back. Entities from outside the file, and entities that grow
    // past any real text, are refused.
    void favesEntitiesAreReadWithTheirText()
    {
        const QString path = PrefsFolderItem(FavesFileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // trip expands place inside itself, so one reference in the category name expands two
        // levels deep. Escaped &amp; and &lt; sit beside the entities and must decode as usual.
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE favorites [\n"
                  "  <!ENTITY place \"Caf&#233; cr&#232;me\">\n"
                  "  <!ENTITY trip \"&place; trip\">\n"
                  "]>\n"
                  "<favorites>\n"
                  "\t<cat name=\"&trip; &amp; more\">\n"
                  "\t\t<file name=\"&place;\" kind=\"image\" type=\"JPEG\"><location>eA==</location>"
                  "<notes>Seen at &place; &lt;twice&gt;</notes><date>2024-01-01 10:00:00</date></file>\n"
                  "\t</cat>\n"
                  "</favorites>\n");
        out.close();
        // Reads the category name, the file name and the notes text as the program shows them.
        const auto texts = [] {
            const pugi::xml_node cat = favesxml.document_element().child("cat");
            const pugi::xml_node file = cat.child("file");
            return QStringList{XmlFile::Value(cat.attribute("name").value()),
                               XmlFile::Value(file.attribute("name").value()),
                               XmlFile::Value(file.child("notes").first_child().value())};
        };
        // "&trip; &amp; more" gives "Café crème trip & more", and the notes' &lt;twice&gt; gives
        // "<twice>".
        const QStringList expected{QString::fromUtf8("Café crème trip & more"), QString::fromUtf8("Café crème"),
                                   QString::fromUtf8("Seen at Café crème <twice>")};
        // The second start reads the file the first save wrote, which has no DOCTYPE, so the
        // expanded characters themselves must have been saved.
        for (int start = 0; start < 2; ++start) {
            QVERIFY(XmlFile::Load(favesxml, path));
            QCOMPARE(texts(), expected);
            QVERIFY(SaveFavesFile());
        }
        QVERIFY(!ReadAll(path).contains("DOCTYPE"));
        QVERIFY(!ReadAll(path).contains("&place;"));
    }
    // Where a file's DTD may be partly outside it, a reference to an entity
    // it does not declare keeps its text as written, in an attribute as in
    // text, through saves; where it cannot be (no DTD beyond the file's
    // own declarations) it is no well-formed XML. A reference to a
    // parameter entity the file does not declare refuses it: the parser
    // reads none of the declarations after it.
    void undeclaredEntitiesKeepTheirText_data()
    {
        QTest::addColumn<QByteArray>("doctype");
        // The file's name and notes hold the undeclared &eacute; and the escaped text &amp;nbsp;,
        // so a kept reference reads "Caf&eacute; &nbsp;". Where eacute is declared, only the
        // escaped part stays literal.
        QTest::addColumn<QString>("text"); // the name and notes after the load; empty: refused
        const QString kept = QStringLiteral("Caf&eacute; &nbsp;");
        QTest::newRow("SYSTEM DTD") << QByteArray("<!DOCTYPE favorites SYSTEM \"favorites.dtd\">") << kept;
        QTest::newRow("PUBLIC DTD") << QByteArray("<!DOCTYPE favorites PUBLIC \"-//x//y\" \"http://127.0.0.1/f.dtd\">") << kept;
        QTest::newRow("SYSTEM DTD declaring one itself")
            << QByteArray("<!DOCTYPE favorites SYSTEM \"f.dtd\" [<!ENTITY eacute \"&#233;\">]>")
            << QString::fromUtf8("Café &nbsp;");
        QTest::newRow("parameter entities only")
            << QByteArray("<!DOCTYPE favorites [<!ENTITY % p \"<!ENTITY q 'Q'>\"> %p;]>") << kept;
        // An undeclared parameter entity is refused, unlike a declared one in the row above.
        QTest::newRow("an undeclared parameter entity") << QByteArray("<!DOCTYPE favorites [%p;]>") << QString();
        QTest::newRow("no DTD") << QByteArray() << QString();
        QTest::newRow("a DTD of the file's own") << QByteArray("<!DOCTYPE favorites [<!ENTITY q \"Q\">]>") << QString();
    }
    void undeclaredEntitiesKeepTheirText()
    {
        QFETCH(QByteArray, doctype);
        QFETCH(QString, text);
        const QString path = PrefsFolderItem(FavesFileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\"?>\n" + doctype + "\n<favorites><file name=\"Caf&eacute; &amp;nbsp;\" "
                  "kind=\"image\" type=\"JPEG\"><location>eA==</location><notes>Caf&eacute; &amp;nbsp;</notes>"
                  "<date>d</date></file></favorites>\n");
        out.close();
        // Starts from an empty document, so what is checked comes only from this file.
        favesxml.reset();
        for (int start = 0; start < 2; ++start) {
            // The second start reads the file saved by the first, so a kept reference must come
            // back the same after a save.
            QCOMPARE(XmlFile::Load(favesxml, path), !text.isEmpty());
            if (text.isEmpty())
                return;
            const pugi::xml_node file = favesxml.document_element().child("file");
            QCOMPARE(XmlFile::Value(file.attribute("name").value()), text);
            // The notes are read through text(), which must hold the same kept text as the
            // attribute.
            QCOMPARE(XmlFile::Value(file.child("notes").text().get()), text);
            QVERIFY(SaveFavesFile());
        }
    }

    void favesWithEntitiesFromOutsideAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("SYSTEM entity")
            << QByteArray("<!DOCTYPE favorites [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><favorites><cat name=\"x\">&e;</cat></favorites>");
        QTest::newRow("PUBLIC entity")
            << QByteArray("<!DOCTYPE favorites [<!ENTITY e PUBLIC \"-//x//y\" \"http://127.0.0.1/e\">]><favorites>&e;</favorites>");
        // a0 is 10 characters, and each later level repeats the one before ten times, so a7
        // expands to 10^8 characters from a file of under a kilobyte.
        QByteArray bomb = "<!DOCTYPE favorites [<!ENTITY a0 \"aaaaaaaaaa\">";
        for (int i = 1; i < 8; ++i)
            bomb += "<!ENTITY a" + QByteArray::number(i) + " \"" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        QTest::newRow("entity that grows without end") << bomb + "]><favorites><cat name=\"&a7;\"/></favorites>";
    }
    void favesWithEntitiesFromOutsideAreRefused()
    {
        QFETCH(QByteArray, file);
        // Only the refusal itself is checked, for the external entities and the growing one alike.
        QVERIFY(!XmlFile::LoadText(favesxml, file));
    }

    // The writer keeps the bound the reader applies: what is saved is read at
    // the next start. A list that only its indenting takes past the bound is
    // written compactly; one past it even then is not written, the old file
    // whole.
    void favesSaveStaysWithinTheReadBound()
    {
        const QString path = PrefsFolderItem(FavesFileName);
        const qint64 bound = XmlFile::MaxFileBytes;
        const int cats = 1000;
        // Leaves 64 bytes of markup per category, so 1000 categories stay under the bound before
        // the last name is stretched.
        const qint64 nameBytes = bound / cats - 64;
        const auto fill = [&](qint64 extra) {
            favesxml.reset();
            pugi::xml_node root = favesxml.append_child("favorites");
            const QByteArray name(nameBytes, 'x');
            for (int i = 0; i < cats; ++i)
                root.append_child("cat").append_attribute("name") = name.constData();
            // Only the last name grows, by extra bytes, so the text grows byte for byte with extra
            // while the indenting stays the same.
            root.last_child().attribute("name") = QByteArray(nameBytes + extra, 'x').constData();
        };
        fill(0);
        // The extra that brings the indented text to exactly the bound.
        const qint64 atBound = bound - XmlFile::Text(favesxml).size();
        // The bytes the indented layout adds over the compact one; this stays the same for every
        // call of fill.
        const qint64 indenting = XmlFile::Text(favesxml).size() - XmlFile::Text(favesxml, XmlFile::Layout::Compact).size();
        QVERIFY(indenting > 0);
        // Exactly at the bound: indented, and read again.
        fill(atBound);
        QCOMPARE(XmlFile::Text(favesxml).size(), bound);
        QVERIFY(SaveFavesFile());
        QCOMPARE(QFileInfo(path).size(), bound);
        pugi::xml_document back;
        QVERIFY(XmlFile::Load(back, path));
        // Past the bound only by its indenting: written compactly.
        fill(atBound + 1);
        QVERIFY(SaveFavesFile());
        // One byte more makes the indented text bound + 1, so the compact text is bound + 1 -
        // indenting, and that is what lands on disk.
        QCOMPARE(QFileInfo(path).size(), bound + 1 - indenting);
        QVERIFY(XmlFile::Load(back, path));
        // The last name is read back at its full length, nameBytes + atBound + 1, so nothing was
        // cut to fit.
        QCOMPARE(qint64(qstrlen(back.document_element().last_child().attribute("name").value())),
                 nameBytes + atBound + 1);
        // Past it even compactly: refused, the file as it was.
        const QByteArray old = ReadAll(path);
        // Even the compact text is now bound + 1 bytes, so the save is refused with a warning and
        // the file is left as it was.
        fill(atBound + indenting + 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
        QVERIFY(!SaveFavesFile());
        QCOMPARE(ReadAll(path), old);
        // Drops the large document so later tests do not carry it.
        favesxml.reset();
    }

    // A refused save reports false and leaves the old file whole.
    void refusedSaveKeepsOldFile_data()
    {
        QTest::addColumn<bool>("faves");
        QTest::newRow("preferences") << false;
        QTest::newRow("favourites") << true;
    }
    void refusedSaveKeepsOldFile()
    {
        QFETCH(bool, faves);
        const QString path = PrefsFolderItem(faves ? FavesFileName : PrefsFileName);
        // Writes a good file first, to compare against after the refused save.
        QVERIFY(faves ? SaveFavesFile() : SavePrefsFile());
        const QByteArray old = ReadAll(path);
        // Changes both documents, so a save that went through would differ from the old bytes.
        varotimer = 9;
        favesxml.document_element().append_child("cat").append_attribute("name") =
            QByteArray(4000, 'x').constData();
        {
            // Saves made while the limit object is in scope are expected to fail; the block ends
            // it before the files are checked.
            TestUtils::FileSizeLimit limit(16);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
            QVERIFY(!(faves ? SaveFavesFile() : SavePrefsFile()));
        }
        QCOMPARE(ReadAll(path), old);
        // A single file in the folder: the refused save left no second file behind.
        QCOMPARE(QDir(PrefsFolder()).entryList(QDir::Files).size(), 1);
    }

    void missingFolderRefusesSave()
    {
        QVERIFY(QDir(PrefsFolder()).removeRecursively());
        QFile blocker(PrefsFolder());
        // With a file where the folder should be, the folder cannot be made, so the save is
        // refused.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
        QVERIFY(!SavePrefsFile());
        // Removes the blocking file so the next init can make the folder.
        QVERIFY(QFile::remove(PrefsFolder()));
    }
};

VARO_TEST_GUILESS_MAIN(TestPrefs)
#include "test_prefs.moc"
