#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <limits>

using namespace VaroGlobals;

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ReadText(const QByteArray& text)
{
    QVERIFY(XmlFile::LoadText(prefsxml, text));
    ReadPrefs(prefsxml);
}

QList<int> AllValues()
{
    return {varotimer, varotop, varoleft, varowidth, varoheight, varosavewin,
            varovolume, varobass, varotreble, varothumbs};
}

} // namespace

class TestPrefs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        SetPrefDefaults();
        QDir(PrefsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(PrefsFolder()));
    }

    void prefsFolderIsInConfigHome()
    {
        QCOMPARE(PrefsFolder(), TestUtils::SandboxHome() + "/.config/Varolune");
    }

    void defaultsFileIsExact()
    {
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
        QTest::newRow("keep") << 1
            << QByteArray("<wtop nval=\"50\"/>\n<wleft nval=\"60\"/>\n<width nval=\"800\"/>\n"
                          "<height nval=\"600\"/>\n<savewin nval=\"1\"/>\n");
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
        const QByteArray text = PrefsFileText();
        QVERIFY2(text.contains(bounds), text.constData());
        QCOMPARE(QList<int>({varotop, varoleft, varowidth, varoheight, varosavewin}),
                 QList<int>({50, 60, 800, 600, rule}));
    }

    void writtenValuesReadBack()
    {
        varotimer = 17, varovolume = 0, varobass = -256, varotreble = 256, varothumbs = 0;
        varotop = -20, varoleft = 2000, varowidth = 1024, varoheight = 768;
        const QList<int> written = AllValues();
        QVERIFY(PrefsFileText().contains("<bass nval=\"-256\"/>"));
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
        auto with = [&](int index, int value) { QList<int> v = d; v[index] = value; return v; };
        QTest::newRow("empty root") << QByteArray("<preferences/>") << d;
        QTest::newRow("timer only") << QByteArray("<preferences><timer nval=\"12\"/></preferences>")
                                    << with(0, 12);
        QTest::newRow("other root name") << QByteArray("<prefs><volume nval=\"9\"/></prefs>")
                                         << with(6, 9);
        QTest::newRow("no nval") << QByteArray("<preferences><timer/></preferences>") << with(0, 1);
        QTest::newRow("nval abc") << QByteArray("<preferences><timer nval=\"abc\"/></preferences>")
                                  << with(0, 1);
        QTest::newRow("later wins")
            << QByteArray("<preferences><wtop nval=\"1\"/><wtop nval=\"2\"/></preferences>")
            << with(1, 2);
        QTest::newRow("nested ignored")
            << QByteArray("<preferences><group><timer nval=\"9\"/></group></preferences>") << d;
        QTest::newRow("names ignore case")
            << QByteArray("<preferences><THBSIZE nval=\"0\"/></preferences>") << with(9, 0);
        QTest::newRow("comments and text passed over")
            << QByteArray("<preferences><!-- x -->text<bass nval=\"-3\"/></preferences>")
            << with(7, -3);
        // Out of range: clamped as read, so never written back.
        QTest::newRow("volume too high")
            << QByteArray("<preferences><volume nval=\"100000\"/></preferences>") << with(6, 255);
        QTest::newRow("slideshow at the integer minimum")
            << QByteArray("<preferences><timer nval=\"-2147483648\"/></preferences>") << with(0, 1);
        QTest::newRow("bass too low, thumbnail size too high")
            << QByteArray("<preferences><bass nval=\"-999\"/><thbsize nval=\"3\"/></preferences>")
            << [&] { QList<int> v = with(7, -256); v[9] = 1; return v; }();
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
        QCOMPARE(Clamped(*global), used);
        QCOMPARE(*global, stored);
    }

    void favesRoundTrip()
    {
        QVERIFY(XmlFile::LoadText(favesxml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<favorites>\n</favorites>"));
        QVERIFY(SaveFavesFile());
        pugi::xml_document back;
        QVERIFY(XmlFile::Load(back, PrefsFolderItem(FavesFileName)));
        QCOMPARE(QString(back.document_element().name()), QString("favorites"));
        QVERIFY(back.document_element().first_child().empty());
        QVERIFY(ReadAll(PrefsFolderItem(FavesFileName)).startsWith(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }

    // A favourites file written by another tool in any encoding XML allows
    // keeps its texts through every save and start: what is written says
    // what it is.
    void favesKeepTheirTextsThroughSaves_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QString text = QString::fromUtf8("<favorites>\n\t<cat name=\"Café crème\"/>\n</favorites>\n");
        const auto declared = [&text](const char* encoding) {
            return "<?xml version=\"1.0\" encoding=\"" + QString::fromLatin1(encoding) + "\"?>\n" + text;
        };
        const auto encoded = [](QStringConverter::Encoding encoding, const QString& text, bool bom) {
            QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encoder(text));
        };
        QTest::newRow("UTF-8") << encoded(QStringConverter::Utf8, declared("UTF-8"), false);
        QTest::newRow("UTF-8 with BOM") << encoded(QStringConverter::Utf8, declared("UTF-8"), true);
        QTest::newRow("ISO-8859-1") << encoded(QStringConverter::Latin1, declared("ISO-8859-1"), false);
        QTest::newRow("UTF-16 LE") << encoded(QStringConverter::Utf16LE, declared("UTF-16"), true);
        QTest::newRow("UTF-16 BE") << encoded(QStringConverter::Utf16BE, declared("UTF-16"), true);
    }
    void favesKeepTheirTextsThroughSaves()
    {
        QFETCH(QByteArray, file);
        const QString path = PrefsFolderItem(FavesFileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        QStringList names{QString::fromUtf8("Café crème")};
        for (const char* added : {"Über", "Ünïcode ☃"}) {
            // A start, then a category added and saved.
            QVERIFY(XmlFile::Load(favesxml, path));
            QStringList read;
            for (const pugi::xml_node cat : favesxml.document_element().children("cat"))
                read << XmlFile::Value(cat.attribute("name").value());
            QCOMPARE(read, names);
            favesxml.document_element().append_child("cat").append_attribute("name") = added;
            names << QString::fromUtf8(added);
            QVERIFY(SaveFavesFile());
        }
        QVERIFY(ReadAll(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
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
        QVERIFY(faves ? SaveFavesFile() : SavePrefsFile());
        const QByteArray old = ReadAll(path);
        varotimer = 9;
        favesxml.document_element().append_child("cat").append_attribute("name") =
            QByteArray(4000, 'x').constData();
        {
            TestUtils::FileSizeLimit limit(16);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
            QVERIFY(!(faves ? SaveFavesFile() : SavePrefsFile()));
        }
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(QDir(PrefsFolder()).entryList(QDir::Files).size(), 1);
    }

    void missingFolderRefusesSave()
    {
        QVERIFY(QDir(PrefsFolder()).removeRecursively());
        QFile blocker(PrefsFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
        QVERIFY(!SavePrefsFile());
        QVERIFY(QFile::remove(PrefsFolder()));
    }
};

VARO_TEST_GUILESS_MAIN(TestPrefs)
#include "test_prefs.moc"
