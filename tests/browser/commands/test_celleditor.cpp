/*
 * Checks CellEditor, a line field opened over one cell of a QTableView, for the three ways an edit
 * ends. Return and a focus move keep the typed text, and Escape gives back the old text. Each way
 * emits Finished once with row, column and final text and leaves the editor closed, and no second
 * Finished follows later.
 */
#include "browser/commands/celleditor.h"
#include "testutils/testmain.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

class TestCellEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ends_data()
    {
        QTest::addColumn<int>("ending"); // 0 Return, 1 Escape, 2 focus moves away
        QTest::addColumn<QString>("text");
        QTest::newRow("return") << 0 << "typed";
        QTest::newRow("escape") << 1 << "old name";
        QTest::newRow("focus out") << 2 << "typed";
    }
    void ends()
    {
        QFETCH(int, ending);
        QFETCH(QString, text);
        QWidget window;
        auto* list = new QTableView(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 200);
        QStandardItemModel model(3, 2);
        list->setModel(&model);
        window.show();
        // The window has to be active, so that setFocus on the other field really takes focus away
        // from the editor.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CellEditor editor(list);
        QSignalSpy finished(&editor, &CellEditor::Finished);
        editor.Open(2, 1, "old name");
        QVERIFY(editor.IsOpen());
        QCOMPARE(editor.Field()->text(), QString("old name"));
        QTest::keyClicks(editor.Field(), "typed"); // replaces the selected text
        if (ending == 0)
            QTest::keyClick(editor.Field(), Qt::Key_Return);
        else if (ending == 1)
            QTest::keyClick(editor.Field(), Qt::Key_Escape);
        else
            other->setFocus();
        // This polls, since the focus-out ending may arrive through the event loop rather than at
        // once.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0], (QVariantList{2, 1, text}));
        QVERIFY(!editor.IsOpen());
        // After a short wait there is still only one Finished, so closing the field, with its loss
        // of focus, does not end the edit a second time.
        QTest::qWait(20);
        QCOMPARE(finished.size(), 1);
    }
};

VARO_TEST_MAIN(TestCellEditor)
#include "test_celleditor.moc"
