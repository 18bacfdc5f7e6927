// The Favorites page's node paths: after every change each row still names
// its own element, rows of two levels are renumbered against their own
// parents, and deletes reach the element of their row.
#include "favespagefixture.h"

#include "browser/commands/listrows.h"
#include "browser/thumbs/thumbbrowser.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace FavesFixture;
using namespace FavesPageTest;

// Each slot drives the fixture's window with the page's own commands and then reads the listed
// rows back, written as name=path, so a path that names the wrong element shows up as a wrong
// pair.
class TestFavesPagePaths : public FavesPageFixture {
    Q_OBJECT

private Q_SLOTS:
    // The must-hold of every change: after it, each row's path names its
    // element, the list is what a fresh listing gives and the file is the
    // document.
    void nodePathsAfterEachChange_data()
    {
        // Any value other than "0" is selected and double-clicked before the command, so that
        // row's category is the one listed.
        QTest::addColumn<QString>("level");    // listed first: "0" or a category row's name
        QTest::addColumn<QString>("selected"); // the row the command acts on
        QTest::addColumn<QString>("command");
        // Index 0 is the top level and index n is cat[n]: in "move between categories" index 1
        // sends G from Second to First.
        QTest::addColumn<int>("category");     // the favourite sheet's category row, -1: untouched
        QTest::addColumn<QString>("name");     // typed into the sheet's name field
        // The rows after the command, read once the favourites tab is shown again; for rows that
        // list Second only its contents are compared.
        QTest::addColumn<QStringList>("rows");
        // The starting top listing, which the adding rows extend. Files and categories are counted
        // apart, so B is file[2] although it is the third row.
        const QStringList top{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                              "Second=favorites/cat[2]", "E=favorites/file[3]"};
        // Removing file[2] moves E from file[3] to file[2], while both categories keep their
        // indices because only files are renumbered.
        QTest::newRow("delete a favourite before a category")
            << "0" << "B" << "Delete Favorite" << -1 << ""
            << QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "Second=favorites/cat[2]",
                           "E=favorites/file[2]"};
        QTest::newRow("delete the first favourite")
            << "0" << "A" << "Delete Favorite" << -1 << ""
            << QStringList{"First=favorites/cat[1]", "B=favorites/file[1]", "Second=favorites/cat[2]",
                           "E=favorites/file[2]"};
        // Only the category count shifts here: Second goes from cat[2] to cat[1], and A, B and E
        // keep file[1], file[2] and file[3].
        QTest::newRow("delete a category between favourites")
            << "0" << "First" << "Delete Favorite" << -1 << ""
            << QStringList{"A=favorites/file[1]", "B=favorites/file[2]", "Second=favorites/cat[1]",
                           "E=favorites/file[3]"};
        // D and G move down one place under the same parent, from file[2] and file[3] to file[1]
        // and file[2] of cat[2].
        QTest::newRow("delete in a category")
            << "Second" << "C" << "Delete Favorite" << -1 << ""
            << QStringList{"D=favorites/cat[2]/file[1]", "G=favorites/cat[2]/file[2]"};
        QTest::newRow("edit in place")
            << "0" << "B" << "Edit Favorite" << 0 << "B2"
            << QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B2=favorites/file[2]",
                           "Second=favorites/cat[2]", "E=favorites/file[3]"};
        // A leaves the top listing for First, so B becomes file[1] and E becomes file[2]; the
        // paths of First and Second do not change.
        QTest::newRow("move from the top into a category")
            << "0" << "A" << "Edit Favorite" << 1 << "A"
            << QStringList{"First=favorites/cat[1]", "B=favorites/file[1]", "Second=favorites/cat[2]",
                           "E=favorites/file[2]"};
        // C goes to the top, so it drops out of Second's listing, and D and G each move down one
        // place.
        QTest::newRow("move from a category to the top")
            << "Second" << "C" << "Edit Favorite" << 0 << "C"
            << QStringList{"D=favorites/cat[2]/file[1]", "G=favorites/cat[2]/file[2]"};
        QTest::newRow("move between categories")
            << "Second" << "G" << "Edit Favorite" << 1 << "G"
            << QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]"};
        // With nothing selected, the new category is appended as the third one after the unchanged
        // top rows.
        QTest::newRow("add a category")
            << "0" << "" << "Add Category" << -1 << "Third" << top + QStringList{"Third=favorites/cat[3]"};
        QTest::newRow("rename a category")
            << "0" << "Second" << "Edit Favorite" << -1 << "Zweite"
            << QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                           "Zweite=favorites/cat[2]", "E=favorites/file[3]"};
        // The new favourite comes after the three top files, as file[4].
        QTest::newRow("add a favourite to the top")
            << "0" << "" << "Add Favorite" << 0 << "New" << top + QStringList{"New=favorites/file[4]"};
        QTest::newRow("add a favourite to the shown category")
            << "Second" << "" << "Add Favorite" << 2 << "New"
            << QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]",
                           "G=favorites/cat[2]/file[3]", "New=favorites/cat[2]/file[4]"};
        // Saved into First rather than into the listed level, so the top listing must stay exactly
        // as it was.
        QTest::newRow("add a favourite elsewhere") << "0" << "" << "Add Favorite" << 1 << "New" << top;
    }
    void nodePathsAfterEachChange()
    {
        QFETCH(QString, level);
        QFETCH(QString, selected);
        QFETCH(QString, command);
        QFETCH(int, category);
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        // Records every alert raised during the row, so the delete question can be checked at the
        // end and no alert goes unnoticed for the other commands.
        TestUtils::AlertRecorder alerts(0);
        if (level != "0") {
            Select(level);
            window->FavesLister_DoubleClick();
        }
        if (command == "Add Favorite") {
            // An Add Favorite needs a picture chosen in the Browse list, so c.jpg is added there
            // and its row, the last one, is selected.
            C().ThumbsList->AddThumbnail(home + "/pics/c.jpg", "image", "JPEG");
            C().MediaTabs->SetValue(0);
            C().ThumbsList->selectRow(C().ThumbsList->RowCount() - 1);
        } else if (!selected.isEmpty()) {
            Select(selected);
        }
        // Every command but a delete opens a sheet. The handler is set up before the command is
        // given, because the command is what opens the sheet.
        if (command != "Delete Favorite")
            OnSheet([&](QDialog* sheet) {
            // Favourite commands open an EditFaveWin; adding or renaming a category opens an
            // EditDirWin, which has no category menu.
            if (auto* fave = qobject_cast<EditFaveWin*>(sheet)) {
                if (category >= 0)
                    fave->CatMenu->setCurrentIndex(category);
                fave->FaveNameField->setText(name);
                fave->SaveBtn->click();
            } else if (auto* dir = qobject_cast<EditDirWin*>(sheet)) {
                dir->DirNameField->setText(name);
                dir->SaveBtn->click();
            }
        });
        window->ActionsFaves(command);
        // Back to the favourites tab, which an Add Favorite left on the Browse list.
        C().MediaTabs->SetValue(1);
        QCOMPARE(Rows().join(", "), rows.join(", "));
        // Only a delete asks a question: deleting the category First asks about a Category, any
        // other delete asks kDeleteFave, and other commands raise no alert at all.
        const QString question = selected == "First"
            ? QStringLiteral("Are you sure you want to delete the selected Category?") : kDeleteFave;
        QCOMPARE(Headlines(alerts), command == "Delete Favorite" ? question : QString());
        VerifyConsistent();
    }

    // Rows of two levels at once (categories added while a category is
    // listed, the rows of a listing that stopped): each row is renumbered
    // against its own parent, whichever level is listed.
    void renumberingAfterARemovedRow_data()
    {
        // Listed level written to selfavecat: "0" or a category's path.
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("removed");
        // Row paths expected once the removed row is gone and the remaining rows are renumbered.
        QTest::addColumn<QStringList>("after");
        // Removing cat[2] turns cat[3] into cat[2], while both files keep their numbers.
        QTest::newRow("category at the top")
            << "0"
            << QStringList{"favorites/cat[1]", "favorites/file[1]", "favorites/cat[2]", "favorites/file[2]",
                           "favorites/cat[3]"}
            << 2 << QStringList{"favorites/cat[1]", "favorites/file[1]", "favorites/file[2]", "favorites/cat[2]"};
        QTest::newRow("favourite before categories")
            << "0"
            << QStringList{"favorites/file[1]", "favorites/cat[1]", "favorites/file[2]", "favorites/cat[2]",
                           "favorites/file[3]"}
            << 0 << QStringList{"favorites/cat[1]", "favorites/file[1]", "favorites/cat[2]", "favorites/file[2]"};
        QTest::newRow("first of a category")
            << "favorites/cat[2]"
            << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]", "favorites/cat[2]/file[3]"}
            << 0 << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]"};
        // Removing cat[2]/cat[1] renumbers cat[2]/cat[2] to cat[2]/cat[1], and the parent step
        // cat[2] stays as it is.
        QTest::newRow("nested category keeps its parent's step")
            << "favorites/cat[2]"
            << QStringList{"favorites/cat[2]/cat[1]", "favorites/cat[2]/file[1]", "favorites/cat[2]/cat[2]"}
            << 0 << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/cat[1]"};
        QTest::newRow("last row") << "0" << QStringList{"favorites/file[1]", "favorites/file[2]"} << 1
                                  << QStringList{"favorites/file[1]"};
        // Removing cat[3] turns cat[4] and cat[5] into cat[3] and cat[4]; the rows under the
        // listed cat[2] are left alone.
        QTest::newRow("top categories added while a category is listed")
            << "favorites/cat[2]"
            << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]", "favorites/cat[3]",
                           "favorites/cat[4]", "favorites/cat[5]"}
            << 2
            << QStringList{"favorites/cat[2]/file[1]", "favorites/cat[2]/file[2]", "favorites/cat[3]",
                           "favorites/cat[4]"};
        // Only cat[1]/file[2] becomes file[1]; the top categories cat[2] and cat[3] are siblings
        // of the parent, not of the removed favourite, so they keep their numbers.
        QTest::newRow("a favourite of the listed category among added categories")
            << "favorites/cat[1]"
            << QStringList{"favorites/cat[1]/file[1]", "favorites/cat[1]/file[2]", "favorites/cat[2]",
                           "favorites/cat[3]"}
            << 0 << QStringList{"favorites/cat[1]/file[1]", "favorites/cat[2]", "favorites/cat[3]"};
        // The listed level is "0", yet the rows belong to cat[3], so they are renumbered against
        // cat[3] and not against the top.
        QTest::newRow("a listing that stopped, the level before kept")
            << "0"
            << QStringList{"favorites/cat[3]/file[1]", "favorites/cat[3]/file[2]", "favorites/cat[3]/file[3]"}
            << 0 << QStringList{"favorites/cat[3]/file[1]", "favorites/cat[3]/file[2]"};
    }
    void renumberingAfterARemovedRow()
    {
        QFETCH(QString, level);
        QFETCH(QStringList, paths);
        QFETCH(int, removed);
        QFETCH(QStringList, after);
        window->selfavecat = level;
        // The list is emptied and filled straight from the row's paths, so the renumbering is
        // tested without any document change.
        List()->DeleteAllRows();
        for (const QString& path : paths) {
            // The kind comes from the last path step alone; the names "c" and "f" play no part in
            // the result.
            if (path.section('/', -1).startsWith("cat"))
                List()->AddFaveCat("c", path);
            else
                List()->AddFavorite(QString(), "f", "image", "JPEG", path, ".", "d");
        }
        // Kind and path are read before RemoveRow, because after it the row index names the next
        // row.
        const bool category = List()->Cell(removed, ThumbModel::KindCol) == "category";
        const QString path = List()->Cell(removed, ThumbModel::PathCol);
        ListRows::RemoveRow(List(), removed);
        // Category paths go to UpdateFaveCats and file paths to UpdateFaveFiles, matching the two
        // kinds of step that are numbered apart.
        if (category)
            window->UpdateFaveCats(path);
        else
            window->UpdateFaveFiles(path);
        QStringList got;
        for (int row = 0; row < List()->RowCount(); ++row)
            got << List()->Cell(row, ThumbModel::PathCol);
        QCOMPARE(got, after);
    }

    // Categories added with "+" while a category is listed, then deleted one
    // after the other: each delete removes the category of its row.
    void deletingCategoriesAddedInsideACategory()
    {
        TestUtils::AlertRecorder alerts(0);
        Select("Second");
        window->FavesLister_DoubleClick();
        // Each click on the "+" button while Second is listed opens an EditDirWin, so each name
        // gets a new top category: N1 becomes cat[3], N2 cat[4] and N3 cat[5].
        for (const char* name : {"N1", "N2", "N3"}) {
            OnSheet([name](QDialog* sheet) {
                auto* dir = qobject_cast<EditDirWin*>(sheet);
                QVERIFY(dir);
                dir->DirNameField->setText(name);
                dir->SaveBtn->click();
            });
            QTest::mouseClick(C().FNewListBtn, Qt::LeftButton, {}, QPoint(5, 5));
        }
        // After N1 is deleted, N2's row must have been renumbered from cat[4] to cat[3], or this
        // second delete reaches the wrong category. That leaves N3 at cat[3].
        for (const char* name : {"N1", "N2"}) {
            Select(name);
            window->ActionsFaves("Delete Favorite");
        }
        QCOMPARE(Rows(), (QStringList{"C=favorites/cat[2]/file[1]", "D=favorites/cat[2]/file[2]",
                                      "G=favorites/cat[2]/file[3]", "N3=favorites/cat[3]"}));
        QStringList cats;
        // The category names are read straight from the document, so a delete that reached a
        // different category than its row would show here.
        for (pugi::xml_node cat : VaroGlobals::favesxml.document_element().children("cat"))
            cats << QString::fromUtf8(cat.attribute("name").value());
        QCOMPARE(cats, (QStringList{"First", "Second", "N3"}));
        QCOMPARE(FreshStart(), Memory());
    }

    // A category whose listing stopped at an unreadable favourite keeps the
    // level before as the listed one; deleting its rows still reaches each
    // row's own favourite.
    void deletingRowsOfAListingThatStopped()
    {
        // A new window is started on a document whose only category X ends in a favourite with an
        // empty location.
        window.reset();
        TestUtils::AlertRecorder alerts(0);
        Start("<cat name=\"X\">" + Fave("X1", "image", "JPEG", home + "/pics/a.jpg")
              + Fave("X2", "image", "JPEG", home + "/pics/a.jpg") + Fave("X3", "image", "JPEG", home + "/pics/a.jpg")
              + "<file name=\"Bad\" kind=\"image\" type=\"JPEG\"><location/><notes>.</notes><date>d</date></file>"
              + "</cat>");
        Select("X");
        window->FavesLister_DoubleClick();
        // The listing of X stopped at that favourite, so the top level is still the listed one,
        // even though the rows shown are X's favourites.
        QCOMPARE(window->selfavecat, QString("0"));
        // Each row still carries its own path under cat[1], so both deletes must reach X1 and X2
        // rather than elements of the top level.
        for (const char* name : {"X1", "X2"}) {
            Select(name);
            window->ActionsFaves("Delete Favorite");
        }
        QCOMPARE(Rows(), QStringList{"X3=favorites/cat[1]/file[1]"});
        const pugi::xml_node cat = VaroGlobals::favesxml.document_element().child("cat");
        QCOMPARE(QString::fromUtf8(cat.child("file").attribute("name").value()), QString("X3"));
        // Two files are left in X: X3 and the unreadable favourite, which no delete touched.
        QCOMPARE(FavesDoc::CountChildren(cat, "file"), 2);
    }
};

VARO_TEST_MAIN(TestFavesPagePaths)
#include "test_favespage_paths.moc"
