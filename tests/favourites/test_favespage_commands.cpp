// The Favorites page's commands and messages: the delete question, the
// sheets Add and Edit open, the caster's messages as the page receives
// them, and the context menu with what it enables.
#include "favespagefixture.h"

#include "app/prefstable.h"
#include "browser/commands/listrows.h"
#include "browser/thumbs/thumbbrowser.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"
#include "platform/quit.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

using namespace FavesFixture;
using namespace FavesPageTest;

class TestFavesPageCommands : public FavesPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("question");
        QTest::newRow("favourite") << "B" << "Are you sure you want to delete the selected Favorite?";
        QTest::newRow("category") << "Second" << "Are you sure you want to delete the selected Category?";
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, row);
        QFETCH(QString, question);
        // Snapshot of the stored favourites; a cancelled question must leave it byte for byte the
        // same.
        const QByteArray before = Memory();
        // Answers each alert with button index 1, which is Cancel in the button list checked
        // below.
        TestUtils::AlertRecorder alerts(1); // Cancel
        Select(row);
        // The key is sent with both its Qt key code and its character, 0x7F for Delete.
        PressKey(List(), Qt::Key_Delete, 0x7F);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts[0].message, question);
        QCOMPARE(alerts.alerts[0].buttons, (QStringList{"Delete", "Cancel"}));
        QCOMPARE(Memory(), before);
        // After Cancel, all five top-level rows are still listed.
        QCOMPARE(List()->RowCount(), 5);
        // Deleting the category takes its three favourites with it.
        alerts.SetAnswer(0);
        QTest::mouseClick(C().FDeleteBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(List()->RowCount(), 4);
        // The top level starts with three files (A, B, E), so deleting B leaves 2, while deleting
        // Second leaves all 3.
        QCOMPARE(FavesDoc::CountChildren(VaroGlobals::favesxml.document_element(), "file"),
                 row == "B" ? 2 : 3);
        // The stored text holds seven files in all. Deleting B leaves 6; deleting Second with C, D
        // and G leaves 4.
        QCOMPARE(QString(Memory()).count("<file"), row == "B" ? 6 : 4);
        // The stored document must equal what FreshStart() yields, so the deletion is kept as
        // saved.
        QCOMPARE(FreshStart(), Memory());
        // With nothing selected the key asks nothing.
        List()->clearSelection();
        // Backspace is the other delete key; with no selection it must add no alert, so the count
        // stays at the two from key and button.
        PressKey(List(), Qt::Key_Backspace, 0x08);
        QCOMPARE(alerts.alerts.size(), 2);
        // Headlines joins the recorded messages with " / ", one per alert.
        QCOMPARE(Headlines(alerts), question + " / " + question);
    }

    void addFavoriteTakesTheShownRow()
    {
        TestUtils::AlertRecorder alerts;
        int opened = 0;
        QString title, fieldName, kind, source;
        // Arms a handler for the next sheet that records its fields and cancels it. It is armed
        // only after the Favorites-page attempt, so opened staying 0 shows no sheet came.
        const auto peek = [&] {
            OnSheet([&](QDialog* sheet) {
                auto* fave = qobject_cast<EditFaveWin*>(sheet);
                ++opened;
                title = fave->windowTitle();
                fieldName = fave->FaveNameField->text();
                kind = fave->favekind;
                source = fave->SourceField->text();
                // The category menu starts on its first entry.
                QCOMPARE(fave->CatMenu->currentIndex(), 0);
                fave->CancelBtn->click();
            });
        };
        // On the Favorites page nothing happens.
        Select("A");
        window->ActionsFaves("Add Favorite");
        QCOMPARE(opened, 0);
        // Adds a folder row to the Browse list, switches to the Browse page and selects that last
        // row, so Add Favorite has a shown row to take.
        C().ThumbsList->AddThumbnail(home + "/pics", "folder", "Folder");
        C().MediaTabs->SetValue(0);
        C().ThumbsList->selectRow(C().ThumbsList->RowCount() - 1);
        peek();
        window->ActionsFaves("Add Favorite");
        QCOMPARE(opened, 1);
        QCOMPARE(title, QString("Add to Favorites"));
        QCOMPARE(fieldName, QString("pics"));
        QCOMPARE(kind, QString("folder"));
        // The source shows only the parent folder's name after ".../". For a home named x, this
        // gives ".../x/pics".
        QCOMPARE(source, ".../" + QFileInfo(home).fileName() + "/pics");
        QVERIFY(alerts.alerts.isEmpty());
    }

    void editOpensTheRightSheet()
    {
        TestUtils::AlertRecorder alerts;
        QString shown;
        OnSheet([&](QDialog* sheet) {
            auto* fave = qobject_cast<EditFaveWin*>(sheet);
            // Source, notes and category index are joined with '|' so one comparison checks all
            // three.
            shown = fave->SourceField->text() + '|' + fave->NotesField->toPlainText() + '|'
                + QString::number(fave->CatMenu->currentIndex());
            sheet->reject();
        });
        Select("E");
        window->ActionsFaves("Edit Favorite");
        // E's file is missing, so the source field asks for relocation, and the category index is
        // 0 at the top level.
        QCOMPARE(shown, QString("File Not Found. Relocate File.|still here|0"));
        Select("Second");
        // A category row opens the directory sheet, not the favourite sheet.
        OnSheet([&](QDialog* sheet) {
            shown = qobject_cast<EditDirWin*>(sheet)->DirNameField->text();
            sheet->reject();
        });
        window->ActionsFaves("Edit Favorite");
        QCOMPARE(shown, QString("Second"));
        // Enters Second, so D is edited from inside a category and its menu index is 2, not 0.
        window->FavesLister_DoubleClick();
        Select("D");
        OnSheet([&](QDialog* sheet) {
            auto* fave = qobject_cast<EditFaveWin*>(sheet);
            shown = fave->NotesField->toPlainText() + '|' + QString::number(fave->CatMenu->currentIndex());
            sheet->reject();
        });
        window->ActionsFaves("Edit Favorite");
        QCOMPARE(shown, QString("lost|2"));
    }

    void receiverMessages()
    {
        using QFDataCaster::Send;
        TestUtils::AlertRecorder alerts;
        const QStringList top = Rows();
        // Fields in order: element path, name, kind, type, file reference, notes and date.
        const QVariantList fave{"favorites/cat[1]/file[2]", "N", "image", "JPEG",
                                Platform::FileRefText(home + "/pics/a.jpg"), ".", "2024-01-01 00:00:00"};
        Send(200, fave); // another level than the shown one
        Send(999, {"x"});
        // Neither the other level's path nor the unknown code 999 changed the listing.
        QCOMPARE(Rows(), top);
        Send(209, QVariantList{"favorites/file[4]"} + fave.mid(1));
        QCOMPARE(Rows().last(), QString("N=favorites/file[4]"));
        Select("First");
        window->FavesLister_DoubleClick();
        Send(200, fave);
        Send(209, fave);
        // Inside First, the two messages for cat[1]/file[2] together leave one N row after F1.
        QCOMPARE(Rows(), (QStringList{"F1=favorites/cat[1]/file[1]", "N=favorites/cat[1]/file[2]"}));
        // A new category joins the shown list, whatever level it shows.
        Send(210, {"favorites/cat[3]", "Third"});
        QCOMPARE(Rows().last(), QString("Third=favorites/cat[3]"));
        List()->selectRow(0);
        // Code 211 renames the selected row, here row 0.
        Send(211, {"Renamed"});
        QCOMPARE(Rows().first(), QString("Renamed=favorites/cat[1]/file[1]"));
        // A new folder joins the Browse list; one that is not there adds nothing.
        const int browse = C().ThumbsList->RowCount();
        QDir().mkpath(home + "/made");
        Send(101, {home + "/made"});
        Send(101, {home + "/not made"});
        // Only the folder that exists on disk was added, one row past the old count.
        QCOMPARE(C().ThumbsList->RowCount(), browse + 1);
        QCOMPARE(ListRows::RowFile(C().ThumbsList, browse), home + "/made");
        QVERIFY(alerts.alerts.isEmpty());
        // New preferences size the three lists.
        VaroGlobals::varothumbs = 0;
        // With varothumbs at 0, the sizes sent by 301 give all three lists 42-pixel columns and
        // rows.
        Send(301, {0, 0, 0});
        for (ThumbBrowser* list : {C().ThumbsList, C().FavesLister, C().SearchLister}) {
            QCOMPARE(list->columnWidth(0), 42);
            QCOMPARE(list->verticalHeader()->defaultSectionSize(), 42);
        }
        // Closed, the window hears nothing more.
        window->Event_Close();
        Platform::ResetQuitRequest();
        // Sent after the close, this file must not appear: the level still shows F1, N and Third,
        // three rows.
        Send(209, QVariantList{"favorites/file[9]"} + fave.mid(1));
        QCOMPARE(Rows().size(), 3);
    }

    // A secondary click on a row selects it and pops the Favorites menu up,
    // without the notes or the file; the options button pops it up too.
    void contextualClickShowsMenuOnly()
    {
        TestUtils::AlertRecorder alerts;
        // Lets pending layout run before the cell's rectangle is measured.
        QCoreApplication::processEvents();
        const int row = RowNamed("E");
        const QRect cell = List()->visualRect(List()->model()->index(row, 1));
        QTest::mousePress(List()->viewport(), Qt::RightButton, {}, cell.center());
        QVERIFY(List()->selectionModel()->isRowSelected(row, {}));
        // The menu is up while the button is still held, and no notes were filled in.
        QVERIFY(window->FaveConMenu && window->FaveConMenu->isVisible());
        QVERIFY(C().FaveNoteField->toPlainText().isEmpty());
        QVERIFY(alerts.alerts.isEmpty());
        QTest::mouseRelease(List()->viewport(), Qt::RightButton, {}, cell.center());
        window->FaveConMenu->close();
        QTest::mouseClick(C().FOptionsBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(window->FaveConMenu->isVisible());
        // E stays selected from the click, so its delete item is enabled.
        QVERIFY(window->FaveDelFile()->isEnabled());
        window->FaveConMenu->close();
    }

    void contextMenuAndEnabling()
    {
        window->BuildFaveCMenu();
        QStringList texts;
        // Separators become empty strings, matching the "" entries in the expected list.
        for (QAction* a : window->FaveConMenu->actions())
            texts << (a->isSeparator() ? QString() : a->text());
        QCOMPARE(texts, (QStringList{"Edit Favorite", "Edit Category", "", "Open in", "Show in Finder", "",
                                     "Delete Favorite", "Delete Category", "", "Refresh List"}));
        // The first item is the same action object that FaveEditFile returns, not a copy with the
        // same text.
        QCOMPARE(window->FaveConMenu->actions().first(), window->FaveEditFile());
        Select("Second");
        // Recomputes enabling from the selection. A category row enables the category items and
        // Add Category, but not Edit Favorite or EditAddFave.
        window->Event_EnableMenuItems();
        QVERIFY(window->FaveEditCat()->isEnabled() && window->FaveDelCat()->isEnabled());
        QVERIFY(!window->FaveEditFile()->isEnabled() && !window->EditAddFave()->isEnabled());
        QVERIFY(window->FaveAddCat()->isEnabled());
    }
};

VARO_TEST_MAIN(TestFavesPageCommands)
#include "test_favespage_commands.moc"
