// Start-up with favourites, preferences and external list files as other
// tools write them: their encodings, their entities, their nesting, and the
// files whose entities would grow past any real file, which end the start at
// once.
#include "app/favesfilesaver.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "platform/filerefs.h"
#include "platform/quit.h"
#include "testutils/alertrecorder.h"
#include "testutils/filebytes.h"
#include "testutils/memoryfigures.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <ctime>
#include <utility>

using namespace VaroGlobals;

namespace {
const QString kPrefsAlert = "Varolune Preferences could not be opened or saved.";

QString Item(const char* name) { return PrefsFolderItem(QString::fromUtf8(name)); }

using TestUtils::ReadAll;

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A desktop entry with the given display name; returns its path.
QString MakeApp(const QString& file, const QString& name)
{
    const QString path = QDir::homePath() + "/apps/" + file;
    Write(path, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\n");
    return path;
}

QStringList Messages(const TestUtils::AlertRecorder& recorder)
{
    QStringList texts;
    for (const Platform::AlertRecord& alert : recorder.alerts)
        texts << alert.message;
    return texts;
}

// A start of the program: how long it took, and how much the memory grew at
// its most meanwhile.
// The process's CPU time so far, in milliseconds: the work a start does,
// whatever else the machine runs meanwhile.
qint64 CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A start: the CPU it took (all the process's threads) and what it grew by.
std::pair<qint64, double> TimedStart()
{
    MemoryFigures::ResetPeak();
    const double before = MemoryFigures::RssMb();
    const qint64 cpu = CpuMs();
    App()->Event_Open();
    return {CpuMs() - cpu, MemoryFigures::PeakMb() - before};
}

} // namespace

class TestStartupFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(App());
        App()->setQuitOnLastWindowClosed(false);
        // A first start, so that the starts timed here are not the process's
        // first.
        App()->Event_Open();
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
    }

    void init()
    {
        Platform::ResetQuitRequest();
        QDir(PrefsFolder()).removeRecursively();
    }

    void cleanup()
    {
        Platform::ResetQuitRequest();
        // The cache a start opens on its own thread is let finish before
        // the next test empties the folder it lies in.
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
    }

    // A short favourites file whose entities would expand past the bound on
    // the program's files is refused as soon as that is known: the start
    // ends with the same alert within a second, the memory hardly grown and
    // the file as it was.
    void entityBombEndsStartupAtOnce_data()
    {
        QTest::addColumn<QByteArray>("faves");
        const QByteArray head = "<!DOCTYPE favorites [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]><favorites>";
        QTest::newRow("25,000 references in a text") << head + "<cat name=\"x\">" + QByteArray("&a;").repeated(25000) + "</cat></favorites>";
        QTest::newRow("25,000 references in attributes") << head + QByteArray("<cat name=\"&a;\"/>").repeated(25000) + "</favorites>";
        // The same name for a parameter entity first: the two are not one.
        QTest::newRow("parameter entity of the same name first")
            << "<!DOCTYPE favorites [<!ENTITY % a \"x\"><!ENTITY a \"" + QByteArray(4000, 'x')
                + "\">]><favorites><cat name=\"x\">" + QByteArray("&a;").repeated(75000) + "</cat></favorites>";
        // Parameter entities grow the DTD itself, each use a declaration.
        QTest::newRow("parameter entities expanded in the DTD")
            << "<!DOCTYPE favorites [<!ENTITY % d \"<!ENTITY z '" + QByteArray(4000, 'y') + "'>\">"
                + QByteArray("%d;").repeated(100000) + "]><favorites/>";
        // A second DOCTYPE, a quote inside a comment before the entity.
        QTest::newRow("a second DOCTYPE")
            << "<!DOCTYPE favorites []><!DOCTYPE favorites [<!-- it's mine --><!ENTITY b \"" + QByteArray(4000, 'x')
                + "\">]><favorites><cat name=\"x\">'" + QByteArray("&b;").repeated(100000) + "</cat></favorites>";
        QTest::newRow("an attribute default of many references")
            << head.left(head.indexOf("]>")) + "<!ATTLIST cat name CDATA \"" + QByteArray("&a;").repeated(20000)
                + "\">]><favorites><cat/></favorites>";
        QByteArray defaults;
        for (int i = 0; i < 3000; ++i)
            defaults += " a" + QByteArray::number(i) + " CDATA ''";
        QTest::newRow("defaults of many attributes given to many elements")
            << "<!DOCTYPE favorites [<!ATTLIST cat" + defaults + ">]><favorites>" + QByteArray("<cat/>").repeated(30000)
                + "</favorites>";
    }
    void entityBombEndsStartupAtOnce()
    {
        QFETCH(QByteArray, faves);
        Write(Item(FavesFileName), faves);
        TestUtils::AlertRecorder recorder;
        const auto [ms, grewMb] = TimedStart();
        QCOMPARE(Messages(recorder), QStringList{kPrefsAlert});
        QVERIFY(!App()->MainWindow());
        QCOMPARE(ReadAll(Item(FavesFileName)), faves);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms) + " ms of CPU"));
        QVERIFY2(grewMb < 300, qPrintable(QString::number(grewMb) + " MB"));
    }

    // A file whose entities and declarations come to little loads as it
    // reads, at once: the names of entities are not confused with those of
    // parameter entities, and an attribute's default declared in the DTD is
    // not given to the elements that leave the attribute out.
    void smallExpansionLoads_data()
    {
        QTest::addColumn<QByteArray>("faves");
        QTest::addColumn<QString>("firstName"); // the first category's name
        QTest::addColumn<int>("categories");
        QTest::newRow("parameter entity of the same name first")
            << "<!DOCTYPE favorites [<!ENTITY % a \"" + QByteArray(4000, 'x')
                + "\"><!ENTITY a \"\xC3\xA9\">]><favorites><cat name=\"" + QByteArray("&a;").repeated(20000)
                + "\"/></favorites>"
            << QString(20000, QChar(0xE9)) << 1;
        QTest::newRow("long attribute default")
            << "<!DOCTYPE favorites [<!ENTITY z \"z\"><!ATTLIST cat name CDATA \"" + QByteArray(60000, 'd')
                + "\">]><favorites>" + QByteArray("<cat/>").repeated(20000) + "</favorites>"
            << QString() << 20000;
        QByteArray noted;
        for (int i = 1; i <= 10; ++i)
            noted += "<file name=\"F" + QByteArray::number(i) + "\" kind=\"image\" type=\"JPEG\"><location>eA==</location>"
                "<notes>&n;</notes><date>2024-01-01 10:00:00</date></file>";
        QTest::newRow("ten favourites noted with one entity of 5,000 characters")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE favorites [<!ENTITY n \"" + QByteArray(5000, 'n')
                + "\">]>\n<favorites>" + noted + "</favorites>"
            << QString("F1") << 0;
        QTest::newRow("an entity declared through a parameter entity")
            << QByteArray("<!DOCTYPE favorites [<!ENTITY % d \"<!ENTITY place 'Caf&#233;'>\">%d;]>"
                          "<favorites><cat name=\"&place;\"/></favorites>")
            << QString::fromUtf8("Café") << 1;
        // Named by the DOCTYPE, never fetched: the file loads with what it holds.
        QTest::newRow("a DTD outside the file")
            << QByteArray("<!DOCTYPE favorites SYSTEM \"http://127.0.0.1/favorites.dtd\"><favorites><cat name=\"Trips\"/></favorites>")
            << QString("Trips") << 1;
        QTest::newRow("markup and references inside entities")
            << QByteArray("<!DOCTYPE favorites [<!ENTITY q '\"x'><!ENTITY c '<cat name=\"&q; &#x263A;\"/>'>"
                          "<!ENTITY cc '&c;&c;'>]><favorites>&cc;<cat name='&q;&#9;&amp;'/></favorites>")
            << QString::fromUtf8("\"x \u263A") << 3;
    }
    void smallExpansionLoads()
    {
        QFETCH(QByteArray, faves);
        QFETCH(QString, firstName);
        QFETCH(int, categories);
        Write(Item(FavesFileName), faves);
        TestUtils::AlertRecorder recorder;
        const auto [ms, grewMb] = TimedStart();
        QCOMPARE(Messages(recorder), QStringList());
        QVERIFY(App()->MainWindow());
        const pugi::xml_node root = favesxml.document_element();
        QCOMPARE(XmlFile::Value(root.first_child().attribute("name").value()), firstName);
        QCOMPARE(int(std::distance(root.children("cat").begin(), root.children("cat").end())), categories);
        QCOMPARE(ReadAll(Item(FavesFileName)), faves);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms) + " ms of CPU"));
        QVERIFY2(grewMb < 300, qPrintable(QString::number(grewMb) + " MB"));
    }

    // Each of the program's files nested deeper than any stack could walk by
    // recursion (a million levels) is read at start like any other, and the
    // program starts.
    void deepNestingInAnyFileStarts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("root");
        QTest::newRow("favourites") << QByteArray(FavesFileName) << QByteArray("favorites");
        QTest::newRow("preferences") << QByteArray(PrefsFileName) << QByteArray("preferences");
        QTest::newRow("external list") << QByteArray(ExternalsFileName) << QByteArray("mmapps");
    }
    void deepNestingInAnyFileStarts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, root);
        const int depth = 1000000;
        App()->Event_Open();
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        Write(Item(file.constData()),
              "<" + root + ">" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</" + root + ">");
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        QCOMPARE(Messages(recorder), QStringList());
        QVERIFY(App()->MainWindow());
        QVERIFY(!Platform::QuitRequested());
    }

    // A favourites file that another tool wrote in its own encoding shows
    // its real characters, and what a command saves is read by the next
    // start with the same texts.
    void favesInAnotherEncodingSurviveAStartAndASave_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows-1252") << QByteArray("windows-1252") << QString::fromUtf8("Café “crème” – 5€");
        QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << QString::fromUtf8("東京のカフェ");
    }
    void favesInAnotherEncodingSurviveAStartAndASave()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, name);
        QStringEncoder encoder(encoding.constData());
        const QString text = "<?xml version=\"1.0\" encoding=\"" + QString::fromLatin1(encoding)
            + "\"?>\n<favorites>\n\t<cat name=\"" + name + "\"/>\n</favorites>\n";
        Write(Item(FavesFileName), encoder(text));
        const auto names = [] {
            QStringList out;
            for (const pugi::xml_node cat : favesxml.document_element().children("cat"))
                out << XmlFile::Value(cat.attribute("name").value());
            return out;
        };
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        QCOMPARE(names(), QStringList{name});
        {
            FavesDoc::Change change(favesxml);
            change.AppendCategory("Added");
            FavesSaving::Commit(change, FavesSaving::Subject::Category);
        }
        QVERIFY(FavesFileSaver::Instance().Finish(10000));
        QCoreApplication::processEvents();
        QVERIFY(ReadAll(Item(FavesFileName)).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        QCOMPARE(names(), (QStringList{name, "Added"}));
        QVERIFY(recorder.alerts.isEmpty());
    }

    // The list is read as every other file of the program is: an entry
    // spelled through an entity of the document's own names its application,
    // in UTF-8 or UTF-16.
    void externalListReadsAsTheOtherFiles_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << QString("UTF-8");
        QTest::newRow("UTF-16") << QString("UTF-16");
    }
    void externalListReadsAsTheOtherFiles()
    {
        QFETCH(QString, encoding);
        const QString app = MakeApp("viewer.desktop", "Viewer");
        const QString text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<!DOCTYPE mmapps [<!ENTITY viewer \""
            + Platform::EncodeFileRef(app) + "\">]>\n<mmapps><app>&viewer;</app></mmapps>\n";
        QStringEncoder encoder(encoding.toLatin1().constData(),
                               encoding == "UTF-16" ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        App()->Event_Open();
        Write(Item(ExternalsFileName), encoder(text));
        Platform::ResetQuitRequest();
        TestUtils::AlertRecorder recorder;
        App()->Event_Open();
        QCOMPARE(Messages(recorder), QStringList());
        QCOMPARE(externaldict.value("Viewer"), app);
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestStartupFiles)
#include "test_startupfiles.moc"
