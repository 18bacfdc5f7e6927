/*
 * Checks, on a shown ThumbBrowser of three folder rows, the ListRows helpers that file commands
 * use to read and change rows, and BrowseListWatch, which reports what the selection model does
 * not: whether a change came from a right click, a right click on the row already selected, a drag
 * begun on a row, and a list deleted before its watch. Each test builds its own window and list
 * through MakeList. All tests share one temporary folder, m_tmp, so the folders a, b and c persist
 * from test to test.
 */
#include "browser/commands/browselistwatch.h"
#include "browser/commands/listrows.h"
#include "browser/thumbs/thumbbrowser.h"
#include "platform/filerefs.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPointer>

// The rows of a Browse list as the file commands read and change them, and
// the gestures the list's selection events do not tell.
class TestBrowseList : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    // A list of three folder rows a, b, c (folders need no thumbnails).
    ThumbBrowser* MakeList(QWidget& window)
    {
        // The list is the window's child, so the stack window deletes it at the end of each test;
        // listGoesBeforeItsWatch deletes it earlier by hand.
        auto* list = new ThumbBrowser(&window);
        // Whole-row, single selection means selectRow and clicks select one row at a time, so
        // SelCount is only ever 0 or 1 here.
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        for (const char* name : {"a", "b", "c"}) {
            // In the second and later tests the folder already exists and mkdir fails, which does
            // no harm because only the path is used.
            QDir(m_tmp.path()).mkdir(name);
            // The second argument comes back from KindCol, as rows() checks with "folder".
            list->AddThumbnail(m_tmp.path() + "/" + name, "folder", "Folder");
        }
        // Size and show give the rows real visual rects, which RowPoint needs for its click
        // points.
        list->resize(300, 400);
        window.resize(300, 400);
        window.show();
        return list;
    }
    static QPoint RowPoint(ThumbBrowser* list, int row)
    {
        // The point is the centre of the row's cell in column 1, in viewport coordinates, which is
        // where the QTest mouse calls on the viewport expect it.
        return list->visualRect(list->model()->index(row, 1)).center();
    }

private Q_SLOTS:
    void rows()
    {
        QWidget window;
        ThumbBrowser* list = MakeList(window);
        // With nothing selected, SelCount is 0 and SelIndex is -1.
        QCOMPARE(ListRows::SelCount(list), 0);
        QCOMPARE(ListRows::SelIndex(list), -1);
        list->selectRow(1);
        QCOMPARE(ListRows::SelCount(list), 1);
        QCOMPARE(ListRows::SelIndex(list), 1);
        QCOMPARE(ListRows::Cell(list, 1, ThumbModel::NameCol), QString("b"));
        QCOMPARE(ListRows::RowFile(list, 1), m_tmp.path() + "/b");
        // A row past the end (7 of 3) reads as an empty string, not as a failure.
        QCOMPARE(ListRows::Cell(list, 7, ThumbModel::NameCol), QString());

        // SetCell changes only the given column; KindCol still reads "folder" afterwards.
        ListRows::SetCell(list, 1, ThumbModel::NameCol, "B2");
        QCOMPARE(ListRows::Cell(list, 1, ThumbModel::NameCol), QString("B2"));
        QCOMPARE(ListRows::Cell(list, 1, ThumbModel::KindCol), QString("folder"));

        // Removing row 1 moves c up from row 2 to row 1, and RowFile for row 1 then gives c's
        // path.
        ListRows::RemoveRow(list, 1);
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(ListRows::Cell(list, 0, ThumbModel::NameCol), QString("a"));
        QCOMPARE(ListRows::Cell(list, 1, ThumbModel::NameCol), QString("c"));
        QCOMPARE(ListRows::RowFile(list, 1), m_tmp.path() + "/c");
    }

    void contextualClicks()
    {
        QWidget window;
        ThumbBrowser* list = MakeList(window);
        // The window must be exposed before the clicks can reach the viewport at the computed
        // points.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* watch = new BrowseListWatch(list);
        QSignalSpy onSelected(watch, &BrowseListWatch::ContextOnSelected);
        QList<bool> contextualAtChange;
        // Contextual is recorded at the moment the selection changes, because after the click it
        // is false again.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [&] { contextualAtChange << watch->Contextual(); });

        // A right click on row 2 selects it with Contextual true during the change, and Contextual
        // is cleared once the click is over.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, RowPoint(list, 2));
        QCOMPARE(ListRows::SelIndex(list), 2);
        QCOMPARE(contextualAtChange, QList<bool>{true});
        QVERIFY(!watch->Contextual());

        // On the selected row nothing changes, so the watch says so itself.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, RowPoint(list, 2));
        // No selection change follows, so contextualAtChange stays {true}, and ContextOnSelected
        // fires once instead.
        QCOMPARE(onSelected.size(), 1);
        // A left click changes the selection with Contextual false and does not fire
        // ContextOnSelected.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 0));
        QCOMPARE(contextualAtChange, (QList<bool>{true, false}));
        QCOMPARE(onSelected.size(), 1);
    }

    void dragStartsOnSelectedRow()
    {
        QWidget window;
        ThumbBrowser* list = MakeList(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* watch = new BrowseListWatch(list);
        QSignalSpy drags(watch, &BrowseListWatch::DragRow);
        const QPoint at = RowPoint(list, 1);
        // The move is built by hand so that its buttons report the left button held while it
        // travels 30 pixels down from the pressed row.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(0, 30), list->viewport()->mapToGlobal(at + QPoint(0, 30)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at + QPoint(0, 30));
        QCOMPARE(drags.size(), 1);
        // The drag is reported for row 1, the row under the press, whatever row the pointer has
        // moved over.
        QCOMPARE(drags[0][0].toInt(), 1);
    }

    // The watch is the list's child, so it outlives the list's own
    // destructor; what the viewport sends meanwhile never calls into the
    // half-destroyed list (the undefined-behaviour sanitizer reports such a
    // call).
    void listGoesBeforeItsWatch()
    {
        QWidget window;
        ThumbBrowser* list = MakeList(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The QPointer becomes null when the watch is destroyed, so the later check shows that the
        // watch went with the list.
        QPointer<BrowseListWatch> watch = new BrowseListWatch(list);
        // A selected row and focus in the viewport are set up so the list is deleted in that
        // state.
        list->selectRow(1);
        list->viewport()->setFocus();
        delete list;
        QVERIFY(!watch);
    }
};

VARO_TEST_MAIN(TestBrowseList)
#include "test_browselist.moc"
