// The Browse list's in-place rename: the name typed, what the folder holds
// afterwards, the cell and its stored file, the item renamed however the
// editing ends, and the shown file followed to its new name or folder.
#include "browsecommandstest.h"

#include "browser/commands/listrows.h"
#include "browser/listing/choosefolder.h"
#include "effects/editor/imgeffectswin.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

using namespace BrowseFixtures;

class TestBrowseCommandsRename : public BrowseCommandsTest {
    Q_OBJECT

private Q_SLOTS:
    // The in-place rename: the name typed into the cell, what the folder
    // holds afterwards, the cell's text and stored reference, and the alert.
    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");   // the name cell afterwards
        QTest::addColumn<QString>("alert");
        const QString taken = "That filename is already taken by an item in that location.";
        const QString invalid = "That filename is invalid or contains illegal characters.";
        QTest::newRow("new name") << "beach.jpg" << "beach.jpg" << "";
        QTest::newRow("case only") << "Photo.jpg" << "Photo.jpg" << "";
        QTest::newRow("two blanks") << "  " << "  " << "";
        QTest::newRow("unchanged") << "photo.jpg" << "photo.jpg" << "";
        QTest::newRow("sibling") << "song.mp3" << "photo.jpg" << taken;
        QTest::newRow("empty") << "" << "photo.jpg" << invalid;
        QTest::newRow("blank") << " " << "photo.jpg" << invalid;
        QTest::newRow("slash") << "a/b" << "photo.jpg" << invalid;
        QTest::newRow("up") << ".." << "photo.jpg" << invalid;
        QTest::newRow("colon") << ":" << "photo.jpg" << invalid;
        QTest::newRow("question mark") << "why?.jpg" << "photo.jpg" << invalid;
        QTest::newRow("refused") << QString(300, 'x') << "photo.jpg"
                                 << "The selected item could not be renamed.";
    }
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        QFETCH(QString, alert);
        TestUtils::AlertRecorder recorder;
        Select("photo.jpg");
        m_w->ActionsEdit("rename item");
        QCOMPARE(m_w->origsrctext, QString("photo.jpg"));
        auto* field = List()->viewport()->findChild<QLineEdit*>();
        QVERIFY(field && field->isVisible());
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(Messages(recorder), alert.isEmpty() ? QStringList() : QStringList{alert});
        const int row = 0;
        QCOMPARE(ListRows::Cell(List(), row, ThumbModel::NameCol), cell);
        const QString file = ListRows::RowFile(List(), row);
        QCOMPARE(file, m_root + "/" + cell);
        QStringList expected = kFixture;
        expected.replaceInStrings("photo.jpg=", cell + "=");
        expected.sort();
        QCOMPARE(Tree(m_root), expected);
    }

    // The editor renames the item it was opened for, however the editing
    // ends and wherever the selection went meanwhile; a relist while it is
    // open closes it and renames nothing. The window is active, so the field
    // really has the focus, as it has for the user.
    void renameKeepsItsItem_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("return") << "photo.jpg" << "return" << true;
        QTest::newRow("return on the last row") << "dest" << "return" << true;
        QTest::newRow("tab") << "song.mp3" << "tab" << true;
        QTest::newRow("selection moved") << "photo.jpg" << "select" << true;
        QTest::newRow("relist") << "photo.jpg" << "relist" << false;
    }
    void renameKeepsItsItem()
    {
        QFETCH(QString, row);
        QFETCH(QString, ending);
        QFETCH(bool, renamed);
        m_w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
        TestUtils::AlertRecorder recorder;
        Select(row);
        m_w->ActionsEdit("Rename Item");
        auto* field = List()->viewport()->findChild<QLineEdit*>();
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        field->setText("renamed");
        if (ending == "tab") {
            QTest::keyClick(field, Qt::Key_Tab);
        } else if (ending == "select") {
            Select("Album");
            QTest::keyClick(field, Qt::Key_Return);
        } else if (ending == "relist") {
            m_w->ActionsEdit("Refresh List");
            QTRY_COMPARE(RowNames().size(), 4);
            QTRY_VERIFY(!List()->viewport()->findChild<QLineEdit*>());
        } else {
            QTest::keyClick(field, Qt::Key_Return);
        }
        QCOMPARE(Messages(recorder), QStringList());
        QStringList expected = kFixture;
        if (renamed) {
            expected.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(row)),
                                      "renamed");
            QVERIFY(RowNames().contains("renamed"));
            QCOMPARE(ListRows::RowFile(List(), RowNames().indexOf("renamed")), m_root + "/renamed");
        }
        expected.sort();
        QCOMPARE(Tree(m_root), expected);
    }

    // The file shown in the right pane is the same file under its new name
    // or in its new folder: a command that opens it again (the effects
    // window here) finds it there.
    void shownFileFollowsItsNewPlace_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("now");
        QTest::newRow("renamed") << "Rename Item" << "beach.jpg";
        QTest::newRow("moved") << "Move Item" << "dest/photo.jpg";
    }
    void shownFileFollowsItsNewPlace()
    {
        QFETCH(QString, command);
        QFETCH(QString, now);
        TestUtils::AlertRecorder recorder;
        SetChooseFolderHook([this](const ChooseFolderRequest&) { return m_root + "/dest"; });
        Select("photo.jpg");
        QTRY_COMPARE(m_w->selmediafile, m_root + "/photo.jpg");
        m_w->ActionsEdit(command);
        if (command == "Rename Item") {
            auto* field = List()->viewport()->findChild<QLineEdit*>();
            QVERIFY(field);
            field->setText("beach.jpg");
            QTest::keyClick(field, Qt::Key_Return);
        }
        QVERIFY(QFileInfo::exists(m_root + "/" + now));
        QCOMPARE(m_w->selmediafile, m_root + "/" + now);

        m_w->ActionImgEffects();
        QPointer<ImgEffectsWin> effects;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<ImgEffectsWin*>(top))
                effects = found;
        QVERIFY(effects);
        QTRY_VERIFY_WITH_TIMEOUT(!effects || !effects->Busy(), 30000);
        QCOMPARE(Messages(recorder), QStringList());
        QVERIFY(effects);
        QVERIFY(!effects->PreviewPicture().isNull());
        delete effects;
    }
};

VARO_TEST_MAIN(TestBrowseCommandsRename)
#include "test_browsecommands_rename.moc"
