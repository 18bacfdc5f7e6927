/*
 * Checks the selection rules against a table: each row gives a page number, a selected count and
 * an item kind. From these it builds a ShownSelection, asks ListFile, OpenIn, ShowFile and
 * CopyMediaFor for their answers, and compares the packed answers and the copy item's text with
 * the row. The page and kind alone decide each row's expectations, so rows can be added without
 * touching the test body.
 */
#include "browser/commands/selectionrules.h"
#include "testutils/testmain.h"

using namespace SelectionRules;

class TestSelectionRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("kind");
        // ListFile, OpenIn, ShowFile, CopyMedia, and the copy item's text
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("copyText");
        // Every row whose fourth digit is 0 expects this text, and so do the audio, folder and
        // none rows; only image and video rows with copying enabled name their own copy item.
        const QString special = "Copy Special";
        QTest::newRow("browse image") << 0 << 1 << "image" << "1111" << "Copy Image";
        QTest::newRow("browse video") << 0 << 1 << "video" << "1111" << "Copy Video Frame";
        QTest::newRow("browse audio") << 0 << 1 << "audio" << "1110" << special;
        QTest::newRow("browse folder") << 0 << 1 << "folder" << "1010" << special;
        QTest::newRow("browse volume") << 0 << 1 << "volume" << "1010" << special;
        QTest::newRow("browse none") << 0 << 1 << "none" << "1010" << special;
        // With nothing selected every answer is 0, whatever the page, and the kind is left empty.
        QTest::newRow("browse nothing selected") << 0 << 0 << "" << "0000" << special;
        QTest::newRow("favourites category") << 1 << 1 << "category" << "0000" << special;
        QTest::newRow("favourites image") << 1 << 1 << "image" << "0111" << "Copy Image";
        QTest::newRow("favourites none") << 1 << 1 << "none" << "0110" << special;
        QTest::newRow("favourites folder") << 1 << 1 << "folder" << "0010" << special;
        QTest::newRow("favourites volume") << 1 << 1 << "volume" << "0010" << special;
        QTest::newRow("favourites nothing selected") << 1 << 0 << "" << "0000" << special;
        QTest::newRow("search audio") << 2 << 1 << "audio" << "0110" << special;
        QTest::newRow("search video") << 2 << 1 << "video" << "0111" << "Copy Video Frame";
        QTest::newRow("search none") << 2 << 1 << "none" << "0010" << special;
        QTest::newRow("search folder") << 2 << 1 << "folder" << "0010" << special;
        QTest::newRow("search nothing selected") << 2 << 0 << "" << "0000" << special;
        // A category kind on a list that is not the favourites is a file
        // kind as far as these lists know.
        QTest::newRow("search category") << 2 << 1 << "category" << "0110" << special;
    }
    void answers()
    {
        QFETCH(int, page);
        QFETCH(int, selected);
        QFETCH(QString, kind);
        QFETCH(QString, answers);
        QFETCH(QString, copyText);
        const ShownSelection s{page, selected, kind};
        const CopyMedia copy = CopyMediaFor(s);
        // Each bool is cast to int so arg writes 0 or 1 in a fixed order; a favourites image gives
        // false, true, true, true and so the string 0111.
        const QString got = QString("%1%2%3%4").arg(int(ListFile(s))).arg(int(OpenIn(s)))
                                .arg(int(ShowFile(s))).arg(int(copy.enabled));
        QCOMPARE(got, answers);
        QCOMPARE(copy.text, copyText);
    }
};

VARO_TEST_GUILESS_MAIN(TestSelectionRules)
#include "test_selectionrules.moc"
