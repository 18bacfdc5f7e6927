// The favourites document without a window: listing a level with its node
// paths, resolving paths step by step, renumbering after a removal, the
// writers, and a change that is undone when the file cannot be saved.
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "favourites/favesdoc.h"
#include "platform/filerefs.h"
#include "testutils/testmain.h"

#include <QCoreApplication>
#include <QtTest>
#include <functional>
#include <pugixml.hpp>

using namespace FavesDoc;

namespace {

// The fixture mixes favourites and categories at the top level. Each step's index counts only
// siblings of the same element name, so B is file[2] even though X comes between A and B. The
// comment node must count for nothing. X holds a nested empty category and D, whose children come
// in another order. Y is empty.
const char kMixed[] =
    "<favorites>"
    "<file name=\"A\" kind=\"image\" type=\"JPEG\"><location>ZmlsZTovLy9hLmpwZw==</location>"
    "<notes>.</notes><date>2024-01-02 03:04:05</date></file>"
    "<cat name=\"X\">"
    "<file name=\"C\" kind=\"audio\" type=\"MP3\"><location>eA==</location><notes>n</notes><date>d</date></file>"
    "<cat name=\"Inner\"/>"
    "<file name=\"D\" kind=\"video\" type=\"MPEG\"><date>d</date><notes>late</notes><location>eA==</location></file>"
    "</cat>"
    "<!-- a comment counts for nothing -->"
    "<file name=\"B\" kind=\"folder\" type=\"Folder\"><location>eA==</location><notes>.</notes><date>d</date></file>"
    "<cat name=\"Y\"/>"
    "</favorites>";

// If the load fails, QVERIFY records the failure and returns from this helper only.
void Load(pugi::xml_document& doc, const char* text)
{
    QVERIFY(XmlFile::LoadText(doc, QByteArray(text)));
}

// Each entry becomes "name=path", in listing order, so a single comparison checks both the order
// and the numbering.
QStringList Paths(const Listing& l)
{
    QStringList out;
    for (const Entry& e : l.entries)
        out << e.name + '=' + e.path;
    return out;
}

} // namespace

class TestFavesDoc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The level text is used twice: it is resolved to find the node, and it is passed to ListLevel
    // as the prefix of every child's path.
    void listsLevelsWithTheirPaths_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("top, mixed") << "favorites"
            << QStringList{"A=favorites/file[1]", "X=favorites/cat[1]", "B=favorites/file[2]", "Y=favorites/cat[2]"};
        QTest::newRow("category with a category inside") << "favorites/cat[1]"
            << QStringList{"C=favorites/cat[1]/file[1]", "Inner=favorites/cat[1]/cat[1]",
                           "D=favorites/cat[1]/file[2]"};
        // An empty category still lists successfully; it just has no rows.
        QTest::newRow("empty category") << "favorites/cat[2]" << QStringList{};
    }
    void listsLevelsWithTheirPaths()
    {
        QFETCH(QString, level);
        QFETCH(QStringList, rows);
        pugi::xml_document doc;
        Load(doc, kMixed);
        // Entry paths are the level text given here plus a "/file[n]" or "/cat[n]" step, so a
        // wrong level text would give wrong paths even for the right node.
        const Listing l = ListLevel(Resolve(doc, level), level);
        QVERIFY(l.ok);
        QCOMPARE(Paths(l), rows);
        // Each path names its element again.
        for (const Entry& e : l.entries) {
            const pugi::xml_node node = Resolve(doc, e.path);
            QCOMPARE(QString::fromUtf8(node.attribute("name").value()), e.name);
            QCOMPARE(QString::fromUtf8(node.name()), e.category ? QString("cat") : QString("file"));
            QCOMPARE(PathOf(node), e.path);
        }
    }

    // A favourite's fields come from its name, kind and type attributes and from its location,
    // notes and date child texts.
    void readsAFavouritesFields()
    {
        pugi::xml_document doc;
        Load(doc, kMixed);
        const Listing top = ListLevel(doc.document_element(), "favorites");
        const Entry& a = top.entries[0];
        // The reference is what ListLevel makes of the location text; it is not the raw text of
        // that element.
        QCOMPARE(a.reference, QString("file:///a.jpg"));
        QCOMPARE(a.kind, QString("image"));
        QCOMPARE(a.type, QString("JPEG"));
        // The placeholder "." stays "." here: the listing returns stored notes, not shown notes.
        QCOMPARE(a.notes, QString("."));
        QCOMPARE(a.date, QString("2024-01-02 03:04:05"));
        // Children in another order are read all the same.
        const Listing x = ListLevel(Resolve(doc, "favorites/cat[1]"), "favorites/cat[1]");
        // Index 2 is D, because the nested category Inner counts as an entry too. D's children
        // come as date, notes, location, so the fields are found by element name, not by position.
        QCOMPARE(x.entries[2].notes, QString("late"));
        QCOMPARE(x.entries[2].reference, QString("x"));
    }

    // A's location element has no text, and that stops the listing at A.
    void aChildWithoutItsTextStopsTheListing()
    {
        pugi::xml_document doc;
        Load(doc, "<favorites><cat name=\"X\"/><file name=\"A\"><location/><notes>.</notes>"
                  "<date>d</date></file><cat name=\"Z\"/></favorites>");
        const Listing l = ListLevel(doc.document_element(), "favorites");
        // The listing fails but keeps what came before: X is listed and Z is never reached.
        // failedAt is the index of the failing child among the level's entries.
        QVERIFY(!l.ok);
        QCOMPARE(Paths(l), QStringList{"X=favorites/cat[1]"});
        QCOMPARE(l.failedAt, 1);
        // An empty document has no document element, so ListLevel gets a null node and reports
        // failure.
        pugi::xml_document none;
        QVERIFY(!ListLevel(none.document_element(), "favorites").ok);
    }

    // Resolve accepts only plain steps of the form "name[n]", with n of at least 1 and counted
    // among same-named siblings, under a first step that must be "favorites". Anything else yields
    // a null node.
    void pathsResolveStepByStepOnly_data()
    {
        QTest::addColumn<QString>("path");
        // An empty name means the path must resolve to a null node.
        QTest::addColumn<QString>("name"); // empty: nothing answers
        QTest::newRow("top favourite") << "favorites/file[2]" << "B";
        QTest::newRow("nested") << "favorites/cat[1]/file[2]" << "D";
        // The root resolves to the document element, which has no name attribute; the test checks
        // it separately below.
        QTest::newRow("root") << "favorites" << "";
        // The top level has only two favourites, so index 3 is past the end.
        QTest::newRow("past the end") << "favorites/file[3]" << "";
        QTest::newRow("zero") << "favorites/cat[0]" << "";
        QTest::newRow("not a number") << "favorites/cat[last()]" << "";
        QTest::newRow("a query") << "favorites/file[1] | //file" << "";
        QTest::newRow("any depth") << "favorites//file[1]" << "";
        QTest::newRow("parent step") << "favorites/cat[1]/../file[1]" << "";
        QTest::newRow("predicate on a name") << "favorites/file[@name='A']" << "";
        QTest::newRow("another root") << "faves/file[1]" << "";
        // Both the empty path and a trailing slash leave an empty step, and neither resolves.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("trailing slash") << "favorites/file[1]/" << "";
    }
    void pathsResolveStepByStepOnly()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        pugi::xml_document doc;
        Load(doc, kMixed);
        const pugi::xml_node node = Resolve(doc, path);
        // The root element carries no name attribute, so it is compared by node instead.
        if (path == "favorites") {
            QCOMPARE(node, doc.document_element());
            return;
        }
        // For a null node pugixml's attribute value is an empty string, so a failed resolve
        // compares equal to an empty expected name.
        QCOMPARE(QString::fromUtf8(node.attribute("name").value()), name);
        // This ties existence to the expectation: a node exists exactly when a name is expected.
        QCOMPARE(bool(node), !name.isEmpty());
    }

    // ListLevel does not check the root's name and lists the one favourite under "faves". Resolve
    // insists on a first step of "favorites" and finds nothing.
    void aRootOfAnotherNameResolvesNothing()
    {
        pugi::xml_document doc;
        Load(doc, "<faves><file name=\"A\"><location>eA==</location><notes>.</notes><date>d</date></file></faves>");
        QCOMPARE(ListLevel(doc.document_element(), "favorites").entries.size(), 1);
        QVERIFY(!Resolve(doc, "favorites/file[1]"));
    }

    // AfterRemoval works on the text alone. It renumbers a step only if it lies under the removed
    // element's parent, has the same element name and has a higher index. A step with a lower
    // index or another element name is unchanged. The removed element itself, and anything inside
    // it, gives "". Example: cat[3]/file[4] with cat[2] removed becomes cat[2]/file[4].
    void pathsAfterARemoval_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("after");
        QTest::newRow("later top category") << "favorites/cat[3]" << "favorites/cat[2]" << "favorites/cat[2]";
        QTest::newRow("earlier top category") << "favorites/cat[1]" << "favorites/cat[2]" << "favorites/cat[1]";
        QTest::newRow("top favourite, a category removed") << "favorites/file[2]" << "favorites/cat[1]"
                                                           << "favorites/file[2]";
        QTest::newRow("favourite in a later category") << "favorites/cat[3]/file[4]" << "favorites/cat[2]"
                                                       << "favorites/cat[2]/file[4]";
        QTest::newRow("favourite in an earlier category") << "favorites/cat[1]/file[4]" << "favorites/cat[2]"
                                                          << "favorites/cat[1]/file[4]";
        QTest::newRow("sibling in a category") << "favorites/cat[2]/file[4]" << "favorites/cat[2]/file[1]"
                                               << "favorites/cat[2]/file[3]";
        QTest::newRow("same step in another category") << "favorites/cat[1]/file[4]" << "favorites/cat[2]/file[1]"
                                                       << "favorites/cat[1]/file[4]";
        QTest::newRow("top favourite, one in a category removed") << "favorites/file[4]"
                                                                  << "favorites/cat[2]/file[1]" << "favorites/file[4]";
        QTest::newRow("nested category") << "favorites/cat[2]/cat[3]" << "favorites/cat[2]/cat[1]"
                                         << "favorites/cat[2]/cat[2]";
        // Indices compare as numbers, not as text: file[10] after removing file[9] becomes
        // file[9].
        QTest::newRow("two digits") << "favorites/file[10]" << "favorites/file[9]" << "favorites/file[9]";
        QTest::newRow("the removed element") << "favorites/cat[2]" << "favorites/cat[2]" << "";
        QTest::newRow("inside the removed category") << "favorites/cat[2]/file[1]" << "favorites/cat[2]" << "";
        // cat[20] shares the text "cat[2" with the removed path but is no step inside it, so it is
        // only renumbered, to cat[19].
        QTest::newRow("a prefix that is no step") << "favorites/cat[20]" << "favorites/cat[2]" << "favorites/cat[19]";
    }
    void pathsAfterARemoval()
    {
        QFETCH(QString, path);
        QFETCH(QString, removed);
        QFETCH(QString, after);
        QCOMPARE(AfterRemoval(path, removed), after);
    }

    // StoredNotes turns empty notes, or notes of one blank, into the placeholder "."; two blanks
    // are stored as typed. ShownNotes turns "." back into empty text.
    void notesRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << ".";
        QTest::newRow("one blank") << " " << ".";
        QTest::newRow("two blanks") << "  " << "  ";
        QTest::newRow("text") << "hi" << "hi";
    }
    void notesRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(StoredNotes(typed), stored);
        // Every stored value but the placeholder is shown exactly as stored.
        QCOMPARE(ShownNotes(stored), stored == "." ? QString() : stored);
    }

    // What is written loads back, in a fresh document, as the same
    // elements, attributes and texts, whatever characters the user typed.
    void writtenFavouritesSurviveAFreshLoad()
    {
        // The document starts with a declaration and an empty root; both writers append under it.
        pugi::xml_document doc;
        Load(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n</favorites>");
        // The odd name mixes XML's special characters, both quote marks and letters from several
        // scripts, so escaping and UTF-8 encoding are both exercised.
        const QString odd = QString::fromUtf8("\"Q\" & <A> / 'B' Ærøskøbing 東京 Ωμέγα");
        pugi::xml_node cat = AppendCategory(doc, odd);
        // The fields go in the order name, kind, type, reference, notes, date. Notes of two blanks
        // are stored as they are.
        const Favourite fave{odd, "image", "JPEG", Platform::FileRefText("/tmp/" + odd + ".jpg"), "  ",
                             "2024-02-29 23:59:58"};
        AppendFavourite(cat, fave);
        AppendFavourite(doc.document_element(), {"plain", "audio", "MP3", "file:///x.mp3", ".", "d"});
        pugi::xml_document again;
        // The test writes the text out and parses it into a separate document, so nothing is
        // shared with the original.
        QVERIFY(XmlFile::LoadText(again, XmlFile::Text(doc)));
        const Listing top = ListLevel(again.document_element(), "favorites");
        QVERIFY(top.ok);
        // The category was appended before the plain favourite, yet each is the first of its
        // element name.
        QCOMPARE(Paths(top), (QStringList{odd + "=favorites/cat[1]", "plain=favorites/file[1]"}));
        const Listing inCat = ListLevel(Resolve(again, "favorites/cat[1]"), "favorites/cat[1]");
        QVERIFY(inCat.ok);
        const Entry& e = inCat.entries.value(0);
        QCOMPARE(e.name, odd);
        QCOMPARE(e.reference, fave.reference);
        // ResolveFileRef turns the stored reference back into the path it was made from.
        QCOMPARE(Platform::ResolveFileRef(e.reference), "/tmp/" + odd + ".jpg");
        QCOMPARE(e.notes, QString("  "));
        QCOMPARE(e.date, fave.date);
        // Writing the reloaded document gives the same bytes, so loading changed nothing.
        QCOMPARE(XmlFile::Text(again), XmlFile::Text(doc));
    }

    // Characters XML 1.0 cannot hold, NUL among them, never reach the file:
    // a name, a category's name or notes holding them load back at the next
    // start without them; tab, line feed and everything else stay.
    void charactersTheFileCannotHoldAreDropped()
    {
        // The bad set holds NUL and every other control character below 0x20 except tab, line feed
        // and carriage return. It also holds U+FFFE, U+FFFF and a lone high surrogate.
        QString bad(QChar(0));
        for (char16_t c = 1; c < 0x20; ++c) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                bad += QChar(c);
        }
        bad += QChar(0xFFFE);
        bad += QChar(0xFFFF);
        bad += QChar(0xD800); // half of a pair
        // kept holds tab, line feed and characters given as UTF-8 bytes that XML can hold. Clean
        // must strip bad from both ends without touching these.
        const QString kept = QString::fromUtf8("a\tb\nc \xF0\x9F\x8E\xB5 \xEF\xBF\xBD");
        QCOMPARE(XmlFile::Clean(bad + kept + bad), kept);

        pugi::xml_document doc;
        Load(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n</favorites>");
        // Each way a text can enter the document is fed bad characters: AppendCategory,
        // AppendFavourite's name, notes and date, RewriteFavourite, and Change::Rename.
        pugi::xml_node cat = AppendCategory(doc, "Cat" + bad + kept);
        AppendFavourite(cat, {bad + "Name" + kept, "image", "JPEG", "file:///a.jpg", bad + "Notes" + kept,
                              "2024-02-29 23:59:58" + bad});
        // Notes that begin with NUL, and notes of nothing else.
        AppendFavourite(doc.document_element(), {"N", "audio", "MP3", "file:///n.mp3", QChar(0) + QString("x"), "d"});
        // Once cleaned, O's notes are left with nothing.
        AppendFavourite(doc.document_element(), {"O", "audio", "MP3", "file:///o.mp3", bad, "d"});
        pugi::xml_node edited = AppendFavourite(doc.document_element(), {"P", "audio", "MP3", "file:///p.mp3", "p", "d"});
        QVERIFY(RewriteFavourite(edited, {"P" + bad, "audio", "MP3", "file:///p.mp3", bad + "q", "d"}));
        pugi::xml_node renamed = AppendCategory(doc, "R");
        // The rename goes through a Change, and the text below is taken while that Change is still
        // alive.
        Change change(doc);
        change.Rename(renamed, bad + "R2");

        pugi::xml_document again;
        QVERIFY(XmlFile::LoadText(again, XmlFile::Text(doc)));
        const Listing top = ListLevel(again.document_element(), "favorites");
        QVERIFY(top.ok);
        QStringList names, notes;
        for (const Entry& e : top.entries) {
            names << e.name;
            notes << e.notes;
        }
        // Entries follow document order. R2 is the rename of the category appended last.
        QCOMPARE(names, (QStringList{"Cat" + kept, "N", "O", "P", "R2"}));
        // Categories carry no notes. O's notes, empty after cleaning, load as the placeholder ".",
        // and P's rewritten notes keep only the "q".
        QCOMPARE(notes, (QStringList{"", "x", ".", "q", ""}));
        const Listing inCat = ListLevel(Resolve(again, "favorites/cat[1]"), "favorites/cat[1]");
        QVERIFY(inCat.ok);
        QCOMPARE(inCat.entries.value(0).name, "Name" + kept);
        QCOMPARE(inCat.entries.value(0).notes, "Notes" + kept);
        // The date is cleaned too; bad characters appended to it are gone.
        QCOMPARE(inCat.entries.value(0).date, QString("2024-02-29 23:59:58"));
    }

    // Characters another tool wrote as references come back as the same
    // characters after a save, carriage returns too (a return written as
    // itself would read back as a line feed).
    void characterReferencesSurviveASave_data()
    {
        // The helper builds a one-favourite file with name and notes inserted raw, so character
        // references reach the parser exactly as another tool would write them.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        const auto file = [](const char* name, const char* notes) {
            return QByteArray("<favorites><file name=\"") + name + "\" kind=\"image\" type=\"JPEG\">"
                "<location>eA==</location><notes>" + notes + "</notes><date>d</date></file></favorites>";
        };
        // XML normalises literal carriage returns when it reads them, so only written references
        // survive. "&#13;&#10;" must come back as CR LF.
        QTest::newRow("a line end of two in notes") << file("A", "one&#13;&#10;two") << "A" << "one\r\ntwo";
        QTest::newRow("a return alone in notes") << file("A", "one&#13;two&#xD;") << "A" << "one\rtwo\r";
        QTest::newRow("notes of a return only") << file("A", "&#13;") << "A" << "\r";
        QTest::newRow("returns in a name") << file("a&#13;&#10;b&#13;", "n") << "a\r\nb\r" << "n";
        QTest::newRow("a tab and a line feed") << file("a&#9;b&#10;c", "a&#9;b&#10;c") << "a\tb\nc" << "a\tb\nc";
    }
    void characterReferencesSurviveASave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, notes);
        pugi::xml_document doc;
        QVERIFY(XmlFile::LoadText(doc, file));
        // There are two save-and-load rounds. The second reads text this program wrote, not the
        // other tool's.
        for (int save = 0; save < 2; ++save) {
            // FileText gives no value when the document cannot be written as a file.
            const std::optional<QByteArray> text = XmlFile::FileText(doc);
            QVERIFY(text);
            QVERIFY(XmlFile::LoadText(doc, *text));
            const Listing top = ListLevel(doc.document_element(), "favorites");
            QVERIFY(top.ok);
            QCOMPARE(top.entries.value(0).name, name);
            QCOMPARE(top.entries.value(0).notes, notes);
        }
    }

    // Notes of blanks written by another tool as plain text load as written.
    void blankNotesOfAnotherTool_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("two blanks") << QByteArray("<notes>  </notes>") << "  ";
        QTest::newRow("a line end") << QByteArray("<notes>\n</notes>") << "\n";
        QTest::newRow("a tab and a blank") << QByteArray("<notes>\t </notes>") << "\t ";
        QTest::newRow("as CDATA") << QByteArray("<notes><![CDATA[  ]]></notes>") << "  ";
    }
    void blankNotesOfAnotherTool()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QString, loaded);
        pugi::xml_document doc;
        // The file is indented, so whitespace text lies between its elements as well as inside the
        // notes.
        QVERIFY(XmlFile::LoadText(doc, "<?xml version=\"1.0\"?>\n<favorites>\n  <file name=\"A\" kind=\"audio\" "
                                       "type=\"MP3\">\n    <location>eA==</location>\n    " + notes
                                       + "\n    <date>d</date>\n  </file>\n  <cat name=\"E\">\n  </cat>\n</favorites>\n"));
        const Listing top = ListLevel(doc.document_element(), "favorites");
        QVERIFY(top.ok);
        // Two entries are listed, the favourite and category E; the layout whitespace is not an
        // entry.
        QCOMPARE(top.entries.size(), 2);
        // Whitespace that is the whole of a notes text is kept exactly, even though whitespace
        // between elements is dropped.
        QCOMPARE(top.entries[0].notes, loaded);
        // Layout between elements is no content: the category is empty.
        QVERIFY(!Resolve(doc, "favorites/cat[1]").first_child());
    }

    // The favourite has no date child and has an extra child RewriteFavourite does not know.
    void rewriteTouchesOnlyChildrenThatExist()
    {
        pugi::xml_document doc;
        Load(doc, "<favorites><file name=\"A\" kind=\"k\" type=\"t\"><notes>.</notes><extra>keep</extra>"
                  "<location>eA==</location></file></favorites>");
        pugi::xml_node file = Resolve(doc, "favorites/file[1]");
        // RewriteFavourite sets the name attribute and the texts of the children that exist.
        QVERIFY(RewriteFavourite(file, {"B", "image", "PNG", "file:///b.png", "new", "2025-01-01 00:00:00"}));
        QCOMPARE(QString(file.attribute("name").value()), QString("B"));
        QCOMPARE(QString(file.child("notes").text().get()), QString("new"));
        QCOMPARE(QString(file.child("extra").text().get()), QString("keep"));
        // No date element is created, even though the new value has a date.
        QVERIFY(!file.child("date"));
        // The location is written in the encoded form, which DecodeFileRef turns back into the
        // path.
        QCOMPARE(Platform::DecodeFileRef(file.child("location").text().get()), QString("/b.png"));
        // A child without its text cannot be rewritten.
        pugi::xml_node bad = doc.document_element().append_child("file");
        bad.append_child("notes");
        QVERIFY(!RewriteFavourite(bad, {"C", "", "", "", "n", "d"}));
    }

    // Every kind of edit, undone in one go when the save fails.
    void aChangeIsUndoneWhenTheSaveFails()
    {
        // A single Change carries every kind of edit, one after the other. Each later lookup
        // resolves in the already changed document.
        pugi::xml_document doc;
        Load(doc, kMixed);
        const QByteArray before = XmlFile::Text(doc);
        {
            Change change(doc);
            // After A is removed, favorites/cat[1] is still X, and C is the first favourite inside
            // it.
            change.Remove(Resolve(doc, "favorites/file[1]"));
            pugi::xml_node moved = Resolve(doc, "favorites/cat[1]/file[1]");
            QVERIFY(change.RewriteFavourite(moved, {"C2", "image", "PNG", "file:///c.png", "n2", "d2"}));
            // C, rewritten, is moved from X to the end of the top level.
            QVERIFY(change.MoveFavourite(moved, doc.document_element()));
            // The second top-level category is Y.
            change.Rename(Resolve(doc, "favorites/cat[2]"), "Y2");
            change.AppendFavourite(Resolve(doc, "favorites/cat[1]"), {"new", "audio", "MP3", "x", ".", "d"});
            change.AppendCategory("new");
            // X is removed last, while holding Inner, D and the favourite just appended to it.
            change.Remove(Resolve(doc, "favorites/cat[1]"));
            QVERIFY(XmlFile::Text(doc) != before);
            // A save callback that returns false makes Commit report false and put the document
            // back.
            QVERIFY(!change.Commit([] { return false; }));
        }
        // Once the Change is gone, the document's text matches the original byte for byte.
        QCOMPARE(XmlFile::Text(doc), before);
        Change kept(doc);
        kept.AppendCategory("kept");
        // A later Change on the same document commits as usual: X, Y and "kept" make three
        // categories.
        QVERIFY(kept.Commit([] { return true; }));
        QCOMPARE(CountChildren(doc.document_element(), "cat"), 3);
    }

    // A category whose content nests deeper than any stack could follow by
    // recursion is deleted and renamed, and put back when the save fails.
    void aDeeplyNestedCategoryIsChangedAndPutBack()
    {
        // A million nested categories: any handling that walks the content one recursive call per
        // level would run out of stack.
        const int depth = 1000000;
        pugi::xml_document doc;
        const QByteArray text = "<favorites><cat name=\"Deep\">" + QByteArray("<cat>").repeated(depth)
            + QByteArray("</cat>").repeated(depth) + "</cat><cat name=\"After\"/></favorites>";
        QVERIFY(XmlFile::LoadText(doc, text));
        const auto compact = [&doc] { return XmlFile::Text(doc, XmlFile::Layout::Compact); };
        // The Compact layout is used for the before-and-after comparison of the deep document.
        const QByteArray before = compact();
        {
            Change change(doc);
            // The same category is renamed and then removed inside one Change. Both edits must be
            // undone in the right order.
            change.Rename(Resolve(doc, "favorites/cat[1]"), "Renamed");
            change.Remove(Resolve(doc, "favorites/cat[1]"));
            // With Deep removed, the first child of the root is After.
            QCOMPARE(QString(doc.document_element().first_child().attribute("name").value()), QString("After"));
            QVERIFY(!change.Commit([] { return false; }));
        }
        QCOMPARE(compact(), before);
    }

    // Deleting or renaming a category copies nothing of it, whatever it
    // holds: a failed save puts back the very elements that were there, and
    // a kept deletion leaves nothing of them in the document.
    void aCategoryIsChangedWithoutACopy_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << true;
        QTest::newRow("renamed") << false;
    }
    void aCategoryIsChangedWithoutACopy()
    {
        QFETCH(bool, deleted);
        pugi::xml_document doc;
        Load(doc, kMixed);
        const QByteArray before = XmlFile::Text(doc);
        // pugixml nodes compare by the element they point to. Equality after the undo therefore
        // shows that the very same element is back, not a copy.
        const pugi::xml_node cat = Resolve(doc, "favorites/cat[1]");
        const pugi::xml_node inside = Resolve(doc, "favorites/cat[1]/file[2]");
        const auto change = [&](const std::function<bool()>& save) {
            Change c(doc);
            if (deleted)
                c.Remove(Resolve(doc, "favorites/cat[1]"));
            else
                c.Rename(Resolve(doc, "favorites/cat[1]"), "X2");
            QVERIFY(XmlFile::Text(doc) != before);
            // Commit reports whatever the save callback returned.
            QCOMPARE(c.Commit(save), save());
        };
        // First the save fails, then the same edit is made again with a save that succeeds.
        change([] { return false; });
        QCOMPARE(XmlFile::Text(doc), before);
        QVERIFY(Resolve(doc, "favorites/cat[1]") == cat);
        QVERIFY(Resolve(doc, "favorites/cat[1]/file[2]") == inside);
        change([] { return true; });
        // A kept deletion leaves only Y; a kept rename leaves both categories.
        QCOMPARE(CountChildren(doc.document_element(), "cat"), deleted ? 1 : 2);
        // Once the deletion is kept, the document has a single top-level node; nothing of the
        // removed category is left beside it.
        QCOMPARE(int(std::distance(doc.begin(), doc.end())), 1);
    }

    // A deleted category of the program's favourites nesting deeper than
    // any stack could follow is not freed at once but over turns of the
    // event loop; the document reads as it should meanwhile, and one loaded
    // again before the end is left alone.
    void aDeletedDeepCategoryIsFreedBitByBit()
    {
        // The program's global document is used, since the freeing spread over event-loop turns is
        // about the program's favourites.
        const int depth = 1000000;
        pugi::xml_document& doc = VaroGlobals::favesxml;
        const QByteArray deep = "<favorites><cat name=\"Deep\">" + QByteArray("<cat>").repeated(depth)
            + QByteArray("</cat>").repeated(depth) + "</cat><cat name=\"After\"/></favorites>";
        const QByteArray after = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites><cat name=\"After\"/></favorites>";
        const auto topNodes = [&doc] { return int(std::distance(doc.begin(), doc.end())); };
        // The second round loads a new document before the freeing has finished. The pending
        // freeing must then leave that document alone.
        for (const bool reloaded : {false, true}) {
            QVERIFY(XmlFile::LoadText(doc, deep));
            {
                Change change(doc);
                change.Remove(Resolve(doc, "favorites/cat[1]"));
                QVERIFY(change.Commit([] { return true; }));
            }
            // Right after the commit the text already shows only After, while the document still
            // has two top-level nodes.
            QCOMPARE(XmlFile::Text(doc, XmlFile::Layout::Compact), after);
            QCOMPARE(topNodes(), 2);
            if (reloaded)
                QVERIFY(XmlFile::LoadText(doc, "<favorites><cat name=\"After\"/></favorites>"));
            // QTRY_COMPARE runs the event loop until the freeing is done and one top-level node is
            // left.
            QTRY_COMPARE(topNodes(), 1);
            QCOMPARE(XmlFile::Text(doc, XmlFile::Layout::Compact), after);
        }
    }

    // A stored reference is a file of this machine, from its root.
    void referencesAreAbsoluteLocalPaths_data()
    {
        // A reference resolves only when it is an absolute file URL with no host. Percent escapes
        // are decoded and ".." steps are collapsed. An empty result means the reference is
        // refused.
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("path");
        QTest::newRow("absolute") << "file:///home/u/a%20b.jpg" << "/home/u/a b.jpg";
        QTest::newRow("relative") << "file:a.jpg" << "";
        QTest::newRow("other host") << "file://server/share/a.jpg" << "";
        QTest::newRow("not a file") << "http://example.com/a.jpg" << "";
        // The ".." steps are collapsed, not refused, so the result climbs above the home folder.
        QTest::newRow("climbing") << "file:///home/u/../../etc/passwd" << "/etc/passwd";
        // The "file::" form is refused, while a colon after the root slash is a plain part of the
        // path.
        QTest::newRow("a resource of the program") << "file::/pictures/x" << "";
        QTest::newRow("a colon after the root") << "file:/:/pictures/x" << "/:/pictures/x";
    }
    void referencesAreAbsoluteLocalPaths()
    {
        QFETCH(QString, reference);
        QFETCH(QString, path);
        QCOMPARE(Platform::ResolveFileRef(reference), path);
    }
};

// The tests need no window, so they run without a GUI application.
VARO_TEST_GUILESS_MAIN(TestFavesDoc)
#include "test_favesdoc.moc"
