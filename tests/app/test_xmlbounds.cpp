// How the preferences and favourites files are read when they are built to
// cost: entities that expand, elements nested deep, documents whose build
// outgrows their text. Each is bounded by what it costs, and refused whole.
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

// The most memory the process held while `work` ran, beyond what it held
// before.
double PeakGrowthMb(const std::function<void()>& work)
{
    MemoryFigures::ResetPeak();
    const double before = MemoryFigures::RssMb();
    work();
    return MemoryFigures::PeakMb() - before;
}

// `depth` elements, each inside the last, in a root of the given name.
QByteArray Nested(const QByteArray& root, int depth)
{
    return "<" + root + ">" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</" + root
        + ">";
}

// The processor time this thread has used, in seconds.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
} // namespace

class TestXmlBounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        SetPrefDefaults();
        QDir(PrefsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(PrefsFolder()));
    }

    // Entities are bounded in what they come to all together, not only one
    // reference at a time: a short file of many references that would
    // expand past the bound on the program's files is refused at once,
    // before its text is grown, whatever the shape; one that stays within
    // the bound loads with its text.
    void entityExpansionIsBoundedInTotal_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("loads");
        const QByteArray big = "<!ENTITY a \"" + QByteArray(4000, 'x') + "\">";
        const QByteArray nested = "<!ENTITY c \"" + QByteArray(40, 'x') + "\"><!ENTITY b \"" + QByteArray("&c;").repeated(100) + "\">";
        const auto file = [](const QByteArray& entities, const QByteArray& body) {
            return "<?xml version=\"1.0\"?>\n<!DOCTYPE favorites [" + entities + "]>\n<favorites>" + body + "</favorites>";
        };
        QTest::newRow("many references in one text") << file(big, "<cat name=\"x\">" + QByteArray("&a;").repeated(25000) + "</cat>") << false;
        QTest::newRow("many references in one attribute") << file(big, "<cat name=\"" + QByteArray("&a;").repeated(25000) + "\"/>") << false;
        QTest::newRow("one reference in each of many attributes") << file(big, QByteArray("<cat name=\"&a;\"/>").repeated(25000)) << false;
        QTest::newRow("nested entities") << file(nested, "<cat name=\"x\">" + QByteArray("&b;").repeated(25000) + "</cat>") << false;
        QTest::newRow("within the bound") << file(big, "<cat name=\"x\">" + QByteArray("&a;").repeated(200) + "</cat>") << true;
        // Each link of a chain of entities is a level of the parser's stack.
        QByteArray chain = "<!ENTITY a0 \"x\">";
        for (int i = 1; i < 50000; ++i)
            chain += "<!ENTITY a" + QByteArray::number(i) + " \"&a" + QByteArray::number(i - 1) + ";\">";
        QTest::newRow("a chain of 50,000 entities") << file(chain, "<cat name=\"&a49999;\">&a49999;</cat>") << false;
        QTest::newRow("references in comments and CDATA are not expanded")
            << file(big, "<cat name=\"&a;\"><!--" + QByteArray("&a;").repeated(25000) + "--><![CDATA["
                    + QByteArray("&a;").repeated(25000) + "]]></cat>") << true;
    }
    void entityExpansionIsBoundedInTotal()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, loads);
        bool loaded = true;
        // The reader's own time, whatever else the machine runs.
        double cpu = 0;
        const double grewMb = PeakGrowthMb([&] {
            const double from = ThreadCpuSeconds();
            loaded = XmlFile::LoadText(favesxml, file);
            cpu = ThreadCpuSeconds() - from;
        });
        QCOMPARE(loaded, loads);
        if (!loads) {
            QVERIFY(!favesxml.document_element());
            QVERIFY2(cpu < 1.0, qPrintable(QString::number(cpu) + " s of CPU"));
            QVERIFY2(grewMb < 300, qPrintable(QString::number(grewMb) + " MB"));
        } else {
            QVERIFY(QByteArray(favesxml.document_element().child("cat").attribute("name").value()).startsWith("x"));
        }
    }

    // The bytes read and the bytes of entity text expanded are bounded all
    // together, to the byte: by the bound on the program's files, and for a
    // short file by twenty times its size but never under 8 MiB. A file
    // just within loads whole, one byte more is refused, whatever the
    // characters (counted as the bytes they take).
    void entityExpansionStopsExactlyAtTheLimit_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("textBytes"); // of the loaded text; -1: refused
        const qint64 floor = 8 * 1024 * 1024;
        const struct { const char* name; QByteArray value; } entities[] = {
            {"ASCII", QByteArray(5000, 'x')}, {"CJK", QString(4000, QChar(0x6771)).toUtf8()}};
        // `total` bytes read and expanded, of which at least `least` read.
        const auto file = [](const QByteArray& value, qint64 total, qint64 least, qint64* textBytes) {
            const QByteArray head = "<!DOCTYPE favorites [<!ENTITY a \"" + value + "\">]><favorites><cat name=\"x\">";
            const QByteArray tail = "</cat></favorites>";
            const qint64 fixed = head.size() + tail.size();
            const qint64 refs = (total - fixed - least) / (value.size() + 3);
            const qint64 padding = total - fixed - refs * (value.size() + 3);
            *textBytes = refs * value.size() + padding;
            return head + QByteArray("&a;").repeated(refs) + QByteArray(padding, 'p') + tail;
        };
        for (const auto& [name, value] : entities) {
            for (const qint64 past : {0, 1}) {
                const QByteArray at = past ? "one byte past " : "at ";
                qint64 text = 0;
                // Read enough that the bound holds.
                const qint64 enough = XmlFile::MaxFileBytes / XmlReader::kMaxAmplification + 100;
                QByteArray bytes = file(value, XmlFile::MaxFileBytes + past, enough, &text);
                QTest::newRow(at + "the bound, " + name) << bytes << (past ? -1 : text);
                // A short file: 8 MiB holds.
                bytes = file(value, floor + past, 1000, &text);
                QTest::newRow(at + "8 MiB from a short file, " + name) << bytes << (past ? -1 : text);
            }
        }
    }
    void entityExpansionStopsExactlyAtTheLimit()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, textBytes);
        bool loaded = false;
        const double grewMb = PeakGrowthMb([&] { loaded = XmlFile::LoadText(favesxml, file); });
        QCOMPARE(loaded, textBytes >= 0);
        if (loaded)
            QCOMPARE(qint64(qstrlen(favesxml.document_element().child("cat").text().get())), textBytes);
        QVERIFY2(grewMb < 300, qPrintable(QString::number(grewMb) + " MB"));
        favesxml.reset();
    }

    // Elements nested deeper than any stack could walk by recursion load,
    // and are saved (compactly: indenting each level by its depth would
    // take the text past the bound) and removed without recursion either.
    void deepNestingLoadsSavesAndGoes()
    {
        const int depth = 1000000;
        QVERIFY(XmlFile::LoadText(favesxml, Nested("favorites", depth)));
        pugi::xml_node deepest = favesxml.document_element();
        int levels = 0;
        while (deepest.first_child()) {
            deepest = deepest.first_child();
            ++levels;
        }
        QCOMPARE(levels, depth);
        const std::optional<QByteArray> text = XmlFile::FileText(favesxml);
        QVERIFY(text);
        QVERIFY(text->size() < 2 * Nested("favorites", depth).size());
        XmlFile::Remove(favesxml.document_element().first_child());
        QVERIFY(!favesxml.document_element().first_child());
        favesxml.reset();
    }

    // What a file builds is charged as it is built, whatever shape builds
    // it: markup that an entity repeats, or elements nested and never
    // closed or closed, is refused once the document and the parser cost
    // more than the file's memory bound, within a bounded time; a long
    // honest list loads.
    void builtDocumentIsBoundedByWhatItCosts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("loads");
        const auto repeated = [](const QByteArray& entity, int references, qsizetype size) {
            const QByteArray head = "<?xml version=\"1.0\"?>\n<!DOCTYPE favorites [<!ENTITY e \"" + entity + "\">]>\n";
            const QByteArray body = "<favorites>" + QByteArray("&e;").repeated(references) + "</favorites>\n";
            const qsizetype comment = qMax<qsizetype>(0, size - head.size() - body.size() - 8);
            return head + "<!--" + QByteArray(comment, 'x') + "-->\n" + body;
        };
        QTest::newRow("an entity of elements in a long file") << repeated(QByteArray("<a/>").repeated(500), 31000, 3400000) << false;
        // 7 MB of text expanded, within the 8 MiB a short file may come to.
        const auto hundred = [](const char* name) { return ("&" + QByteArray(name) + ";").repeated(100); };
        QTest::newRow("a million elements from 1 KB")
            << "<!DOCTYPE favorites [<!ENTITY a \"<a/>\"><!ENTITY b \"" + hundred("a") + "\"><!ENTITY c \"" + hundred("b")
                + "\">]><favorites>" + hundred("c") + "</favorites>"
            << false;
        QTest::newRow("8 MB of elements never closed") << "<favorites>" + QByteArray("<a>").repeated(8000000 / 3) << false;
        QTest::newRow("16 MB of elements nested") << Nested("favorites", 16000000 / 7) << false;
        const auto favourites = [](qsizetype size) {
            QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n";
            const QByteArray location = QByteArray("file:///home/someone/Pictures/photo.jpg").toBase64();
            for (int i = 0; list.size() < size; ++i)
                list += "\t<file name=\"Favourite " + QByteArray::number(i) + "\" kind=\"image\" type=\"JPEG\">\n\t\t<location>"
                    + location + "</location>\n\t\t<notes>notes " + QByteArray::number(i)
                    + "</notes>\n\t\t<date>2024-05-06 07:08:09</date>\n\t</file>\n";
            return list + "</favorites>\n";
        };
        QTest::newRow("100,000 favourites") << favourites(22800000) << true;
        // What the program itself may save must load again at the next start.
        QTest::newRow("as many favourites as a saved file holds") << favourites(XmlFile::MaxFileBytes - 4096) << true;
    }
    void builtDocumentIsBoundedByWhatItCosts()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, loads);
        favesxml.reset();
        bool loaded = false;
        double cpu = 0;
        const double grewMb = PeakGrowthMb([&] {
            const double before = ThreadCpuSeconds();
            loaded = XmlFile::LoadText(favesxml, file);
            cpu = ThreadCpuSeconds() - before;
        });
        QCOMPARE(loaded, loads);
        const double boundMb = XmlReader::MemoryLimit(file.size(), XmlFile::MaxFileBytes) / 1e6;
        QVERIFY2(grewMb < boundMb + 40, qPrintable(QString::number(grewMb) + " MB"));
        QVERIFY2(cpu < 10, qPrintable(QString::number(cpu) + " s"));
        favesxml.reset();
    }
};

VARO_TEST_GUILESS_MAIN(TestXmlBounds)
#include "test_xmlbounds.moc"
