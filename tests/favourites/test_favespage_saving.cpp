// The Favorites page's saves: written off the window in their order, and a
// save that fails undoing its change and those made since, also under a
// delete question or an open sheet.
#include "favespagefixture.h"

#include "app/favesfilesaver.h"
#include "browser/thumbs/thumbbrowser.h"
#include "favourites/editdirwin.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "mainwindow/varolune.h"
#include "testutils/alertrecorder.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <atomic>

using namespace FavesFixture;
using namespace FavesPageTest;

class TestFavesPageSaving : public FavesPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void aFailedDeleteLeavesListDocumentAndFile()
    {
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        const QStringList rows = Rows();
        TestUtils::AlertRecorder alerts(0);
        Select("First");
        {
            TestUtils::FileSizeLimit limit(16);
            window->ActionsFaves("Delete Favorite");
            Landed();
        }
        QCOMPARE(Headlines(alerts), QString("Are you sure you want to delete the selected Category? / "
                                            "The selected Favorite could not be saved."));
        QCOMPARE(Rows(), rows);
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
        VerifyConsistent();
    }

    // A command returns before its save is written: the save thread writes
    // it, the saves of later commands land after it in their order, and the
    // next start reads what the list shows.
    void savesAreWrittenOffTheWindowInOrder()
    {
        const QByteArray fileBefore = FileText();
        QSemaphore go;
        std::atomic<Qt::HANDLE> writer{};
        FavesFileSaver::Instance().SetBeforeWrite([&] {
            writer = QThread::currentThreadId();
            go.acquire();
        });
        TestUtils::AlertRecorder alerts(0);
        for (const char* name : {"Third", "Fourth"}) {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText(name);
            d.SaveBtn->click();
        }
        Select("B");
        window->ActionsFaves("Delete Favorite");
        Select("Fourth");
        window->ActionsFaves("Delete Favorite");
        // Held on the save thread: nothing is written yet, and the window
        // already shows every command.
        QCOMPARE(FileNow(), fileBefore);
        QCOMPARE(FavesSaving::Unsaved(), 4);
        QCOMPARE(Rows(), (QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "Second=favorites/cat[2]",
                                      "E=favorites/file[2]", "Third=favorites/cat[3]"}));
        go.release(100);
        Landed();
        FavesFileSaver::Instance().SetBeforeWrite({});
        QVERIFY(writer != Qt::HANDLE{} && writer != QThread::currentThreadId());
        QCOMPARE(FavesSaving::Unsaved(), 0);
        QCOMPARE(Headlines(alerts), kDeleteFave + " / Are you sure you want to delete the selected Category?");
        VerifyConsistent();
    }

    // A save that fails undoes its change and every change made after it
    // (their saves were built on it), with one alert that names each of them,
    // and the list is listed again from the restored document; the next
    // command saves as usual.
    void aFailedSaveUndoesTheChangesMadeSince()
    {
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        const QStringList rows = Rows();
        QSemaphore go;
        FavesFileSaver::Instance().SetBeforeWrite([&] { go.acquire(); });
        TestUtils::AlertRecorder alerts(0);
        Select("B");
        window->ActionsFaves("Delete Favorite");
        {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText("Later");
            d.SaveBtn->click();
        }
        QVERIFY(Rows() != rows);
        {
            TestUtils::FileSizeLimit limit(16);
            go.release(100);
            Landed();
        }
        FavesFileSaver::Instance().SetBeforeWrite({});
        QCOMPARE(Headlines(alerts), kDeleteFave + " / 2 changes to the Favorites could not be saved.");
        QVERIFY2(alerts.alerts.last().explanation.startsWith(
                     "They were undone: the deletion of the Favorite \"B\" and the new Category \"Later\". "),
                 qPrintable(alerts.alerts.last().explanation));
        QCOMPARE(Rows(), rows);
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
        QCOMPARE(FavesSaving::Unsaved(), 0);
        VerifyConsistent();
        Select("E");
        window->ActionsFaves("Delete Favorite");
        QCOMPARE(Rows(), (QStringList{"A=favorites/file[1]", "First=favorites/cat[1]", "B=favorites/file[2]",
                                      "Second=favorites/cat[2]"}));
        VerifyConsistent();
    }

    // The delete question runs the event loop: an earlier save that fails
    // meanwhile undoes the category being asked about, and the answer then
    // deletes nothing (never an element already gone); a confirmed delete is
    // told so.
    void deleteAskedWhileAnEarlierSaveFails_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("Delete") << 0 << QStringList{"The selected Category was not deleted."};
        QTest::newRow("Cancel") << 1 << QStringList();
    }
    void deleteAskedWhileAnEarlierSaveFails()
    {
        QFETCH(int, button);
        QFETCH(QStringList, after);
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        const QStringList rows = Rows();
        QSemaphore go;
        FavesFileSaver::Instance().SetBeforeWrite([&] { go.acquire(); });
        TestUtils::AlertRecorder alerts(1);
        {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText("Later");
            d.SaveBtn->click();
        }
        Select("Later");
        QStringList asked;
        Platform::SetAlertHook([&](const Platform::AlertRecord& r) {
            asked << r.message;
            if (asked.size() == 1) {
                TestUtils::FileSizeLimit limit(16);
                go.release(100);
                Landed();
            }
            return button;
        });
        window->ActionsFaves("Delete Favorite");
        FavesFileSaver::Instance().SetBeforeWrite({});
        QCOMPARE(asked, QStringList({"Are you sure you want to delete the selected Category?",
                                     "The Category could not be saved."}) + after);
        QCOMPARE(Rows(), rows);
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
        VerifyConsistent();
    }

    // A sheet open over the favourites when a failed save undoes changes
    // closes with the alert, which says so: what was typed in it is not lost
    // unseen. A new folder's sheet has nothing of the favourites and stays.
    void anOpenSheetClosesWithTheFailureAndIsNamed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Add Category") << 3 << true;
        QTest::newRow("Edit Category") << 4 << true;
        QTest::newRow("Add New Folder") << 1 << false;
    }
    void anOpenSheetClosesWithTheFailureAndIsNamed()
    {
        QFETCH(int, mode);
        QFETCH(bool, closes);
        QSemaphore go;
        FavesFileSaver::Instance().SetBeforeWrite([&] { go.acquire(); });
        TestUtils::AlertRecorder alerts(0);
        {
            EditDirWin d(window.get());
            d.Populate(3);
            d.show();
            d.DirNameField->setText("Later");
            d.SaveBtn->click();
        }
        EditDirWin open(window.get());
        open.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[1]");
        open.pntdir = home;
        open.Populate(mode);
        open.show();
        open.DirNameField->setText("Typed meanwhile");
        {
            TestUtils::FileSizeLimit limit(16);
            go.release(100);
            Landed();
        }
        FavesFileSaver::Instance().SetBeforeWrite({});
        QCOMPARE(open.isVisible(), !closes);
        QCOMPARE(Headlines(alerts), QString("The Category could not be saved."));
        const QString explanation = alerts.alerts.first().explanation;
        QVERIFY2(explanation.startsWith("The new Category \"Later\" was undone."), qPrintable(explanation));
        QCOMPARE(explanation.contains("The \"" + open.windowTitle() + "\" window was closed"), closes);
        VerifyConsistent();
    }
};

VARO_TEST_MAIN(TestFavesPageSaving)
#include "test_favespage_saving.moc"
