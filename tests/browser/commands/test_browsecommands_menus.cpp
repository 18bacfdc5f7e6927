// The Browse list's buttons and menus: new folders, the context menu and a
// contextual click, Open in, Show in Finder, dragging a row out, listing
// again, and the commands' enabling following the selection.
#include "browsecommandstest.h"

#include "app/varoglobals.h"
#include "browser/commands/filecommands.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/listrows.h"
#include "favourites/editdirwin.h"
#include "mainwindow/pagepanel.h"
#include "platform/alerts.h"
#include "platform/revealfile.h"
#include "platform/weblinks.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <cerrno>

using FileCommands::Step;
using namespace BrowseFixtures;

// Each slot drives the window under test, m_w, through its buttons and actions, then compares what
// the recorder caught, the rows and the folder tree with the fixture.
class TestBrowseCommandsMenus : public BrowseCommandsTest {
    Q_OBJECT

private Q_SLOTS:
    void buttons()
    {
        // The recorder answers the delete question with its second button, Cancel, as elsewhere in
        // these tests, so the options button can be tried next.
        TestUtils::AlertRecorder recorder(1);
        Select("photo.jpg");
        m_w->BrDeleteBtn_Action();
        QCOMPARE(Messages(recorder), QStringList{"Are you sure you want to delete the selected File?"});
        // The options button still pops up the menu with nothing selected.
        List()->clearSelection();
        m_w->BrOptionsBtn_Action();
        QVERIFY(m_w->EditConMenu->isVisible());
        m_w->EditConMenu->close();
        // The progress reaches the label as given: 7 done of 10 reads "( 7 / 10 )".
        m_w->ThumbsList_ThumbPicsUpdated(7, 10);
        QCOMPARE(m_w->Controls().ThumbsDirLabel->text(), QString("New Thumbnails ( 7 / 10 )"));
    }

    void newFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("alerts");
        QTest::newRow("made") << "Trips" << false << QStringList{};
        // The read-only row types no name because the name dialog is never expected to open.
        QTest::newRow("read-only folder")
            << "" << true << QStringList{"New Folders cannot be added to read-only locations."};
    }
    void newFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, alerts);
        TestUtils::AlertRecorder recorder;
        if (readOnly)
            FileCommands::SetFaultHook([](Step step, const QString&) {
                return step == Step::WriteCheck ? EROFS : 0;
            });
        bool shown = false;
        // A zero timer runs only once control is back in an event loop, which is while the name
        // dialog is up, so it fills in the name and saves. If no dialog opens, shown stays false.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<EditDirWin*>(top); dialog && dialog->isVisible()) {
                    shown = true;
                    dialog->DirNameField->setText(name);
                    dialog->SaveBtn->click();
                }
            }
        });
        m_w->BrNewDirBtn_Action();
        QCOMPARE(Messages(recorder), alerts);
        QCOMPARE(shown, !readOnly);
        QCOMPARE(QFileInfo(m_root + "/Trips").isDir(), !readOnly);
        QCOMPARE(RowNames().contains("Trips"), !readOnly);
        // The fixture lists four rows, so the new folder is the fifth row, index 4, and its kind
        // cell reads folder.
        if (!readOnly)
            QCOMPARE(ListRows::Cell(List(), 4, ThumbModel::KindCol), QString("folder"));
    }

    void newFolderInMissingFolder()
    {
        TestUtils::AlertRecorder recorder;
        // A listed folder that no longer exists makes adding a folder do nothing, without an
        // alert.
        m_w->selthumbdir = m_root + "/gone";
        m_w->ActionsEdit("Add New Folder");
        QVERIFY(recorder.alerts.isEmpty());
    }

    void contextMenu_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("entries");
        // Empty strings stand for separators, matching how the loop below records them.
        QStringList entries{"Add to Favorites", "", "Open in", "Show in Finder", "", "Rename Item",
                            "Move Item", "", "Open Folder...", "Refresh List"};
        QTest::newRow("at open") << 0 << entries;
        // With mode 1, Delete Item goes in at index 7, after Move Item and before the separator
        // that precedes Open Folder....
        entries.insert(7, "Delete Item");
        QTest::newRow("popped up") << 1 << entries;
    }
    void contextMenu()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, entries);
        m_w->BuildEditCMenu(mode);
        QStringList texts;
        for (QAction* a : m_w->EditConMenu->actions())
            texts << (a->isSeparator() ? QString() : a->text());
        QCOMPARE(texts, entries);
    }

    // A contextual click selects the row and pops up the Browse menu; the
    // right pane is left as it was.
    void contextualClick()
    {
        m_w->selmediafile = "/shown";
        // The click lands in the middle of row 1, column 1.
        const QPoint at = List()->visualRect(List()->model()->index(1, 1)).center();
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(ListRows::SelIndex(List()), 1);
        QTRY_VERIFY(m_w->EditConMenu && m_w->EditConMenu->isVisible());
        QVERIFY(m_w->EditConMenu->actions().contains(m_w->EditDelete()));
        // The right pane's file is not replaced by the clicked row.
        QCOMPARE(m_w->selmediafile, QString("/shown"));
        m_w->EditConMenu->close();
    }

    // "Open in" opens the selected file in the application its entry carries,
    // also when the application's name is a command's, and whatever the list
    // holds under that name since.
    void openIn()
    {
        const QString app = m_tmp->path() + "/recorder.sh";
        // The script writes its first argument, with no newline, to a file named after itself plus
        // .out, so the test can read which path it was given.
        Make(app, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\n");
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The dictionary now maps the entry's name to a different program; the check below proves
        // the application passed in is the one run.
        VaroGlobals::externaldict.insert("Delete Item", m_tmp->path() + "/edited-since.sh");
        TestUtils::AlertRecorder recorder;
        Select("photo.jpg");
        m_w->OpenSelectedWith("Delete Item", app);
        const auto recorded = [&] {
            QFile out(app + ".out");
            return out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()) : QString();
        };
        // The script runs in its own process, so the test waits for its output.
        QTRY_COMPARE(recorded(), m_root + "/photo.jpg");
        // Opening leaves the folder exactly as the fixture made it.
        QCOMPARE(Tree(m_root), kFixture);
        QVERIFY(recorder.alerts.isEmpty());
    }

    void openInUnknownApplication_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("message");
        QTest::newRow("browse") << 0 << "Browse Menu Item (Key: Viewer) not in external dictionary.";
        // On page 2 the lookup never happens, so there is neither an alert nor a beep.
        QTest::newRow("search") << 2 << "";  // nothing selected there: nothing happens
    }
    void openInUnknownApplication()
    {
        QFETCH(int, page);
        QFETCH(QString, message);
        TestUtils::AlertRecorder recorder;
        Select("photo.jpg");
        m_w->Controls().MediaTabs->SetValue(page);
        // The beep counter is compared against this baseline, so beeps from earlier tests don't
        // count.
        const int beeps = Platform::BeepCount();
        m_w->ActionsEdit("Viewer");
        QCOMPARE(Messages(recorder), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(Platform::BeepCount() - beeps, message.isEmpty() ? 0 : 1);
    }

    void showInFinder()
    {
        QList<QUrl> opened;
        QStringList revealed;
        // Both hooks record instead of launching anything: a folder is opened as a URL, and a file
        // is revealed by its URI.
        Platform::SetOpenUrlHook([&](const QUrl& url) { opened << url; return true; });
        Platform::SetShowItemsHook([&](const QString& uri) { revealed << uri; return true; });
        Select("Album");
        m_w->ActionsEdit("Show in Finder");
        Select("photo.jpg");
        m_w->ActionsEdit("Show in Finder");
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_root + "/Album")});
        QCOMPARE(revealed.size(), 1);
        // The revealed URI converts back to the file's local path.
        QCOMPARE(QUrl(revealed[0]).toLocalFile(), m_root + "/photo.jpg");
    }

    // Dragging a row out copies only when the target took the copy.
    void dragOut_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("targetAction");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<bool>("dragged");
        QTest::newRow("copied") << "photo.jpg" << int(Qt::CopyAction) << true << true;
        QTest::newRow("target refused") << "photo.jpg" << int(Qt::IgnoreAction) << false << true;
        QTest::newRow("target moved") << "song.mp3" << int(Qt::MoveAction) << false << true;
        QTest::newRow("folder") << "Album" << int(Qt::CopyAction) << false << false;
    }
    void dragOut()
    {
        QFETCH(QString, row);
        QFETCH(int, targetAction);
        QFETCH(bool, copied);
        QFETCH(bool, dragged);
        QList<QUrl> urls;
        // The hook plays the drop target. It answers with the row's target action only when a copy
        // is offered, and otherwise with IgnoreAction.
        SetDragHook([&](const QMimeData& data, int offered) {
            urls = data.urls();
            return offered & Qt::CopyAction ? targetAction : int(Qt::IgnoreAction);
        });
        Select(row);
        QCOMPARE(m_w->ThumbsList_DragRow(0), copied);
        // A folder row starts no drag, so the hook never runs and the URL list stays empty.
        QCOMPARE(urls, dragged ? QList<QUrl>{QUrl::fromLocalFile(m_root + "/" + row)} : QList<QUrl>{});
        // Even a target that moved leaves the source folder untouched.
        QCOMPARE(Tree(m_root), kFixture);
    }

    // Refresh lists the Browse folder again; a double click on a folder row
    // makes it the listed folder; clicks on rows of the other kind do neither.
    void listing()
    {
        Make(m_root + "/new.jpg", "new");
        // With page 2 showing, Refresh does not relist the Browse folder, so after the wait the
        // new file is still missing.
        m_w->Controls().MediaTabs->SetValue(2);
        m_w->ActionsEdit("Refresh List");
        QTest::qWait(50);
        QCOMPARE(RowNames().size(), 4);
        m_w->Controls().MediaTabs->SetValue(0);
        m_w->ActionsEdit("Refresh List");
        // On the Browse page the relist picks up new.jpg; the wait covers the listing finishing
        // later.
        QTRY_COMPARE(RowNames(), (QStringList{"Album", "dest", "new.jpg", "photo.jpg", "song.mp3"}));

        Make(m_root + "/Album/cover.png", "cover");
        Select("photo.jpg");
        // A double click on a file row keeps the listed folder as it was.
        m_w->ThumbsList_DoubleClick();
        Select("Album");
        QCOMPARE(m_w->selthumbdir, m_root);
        m_w->ThumbsList_DoubleClick();
        QCOMPARE(m_w->selthumbdir, m_root + "/Album");
        QCOMPARE(m_w->selthumbkind, QString("folder"));
        // The wait covers the folder's listing replacing the rows.
        QTRY_COMPARE(RowNames(), QStringList{"cover.png"});
    }

    // The enabling follows the list when a relist or a removal drops the
    // selection, and is recomputed before a shortcut or a context menu.
    void enablingNeverGoesStale()
    {
        // These four actions depend on a selection; the checks below expect all of them off
        // whenever nothing is selected.
        const auto selectionItems = [this] {
            return QList<QAction*>{m_w->EditRename(), m_w->EditMove(), m_w->EditDelete(),
                                   m_w->EditAddFave()};
        };
        const auto anyEnabled = [&] {
            for (QAction* item : selectionItems())
                if (item->isEnabled())
                    return true;
            return false;
        };
        Select("photo.jpg");
        QVERIFY(m_w->EditRename()->isEnabled() && m_w->EditDelete()->isEnabled());
        QSignalSpy reset(List()->model(), &QAbstractItemModel::modelReset);
        m_w->ActionsEdit("Refresh List");
        // The model reset shows the relist happened before the enabling is checked.
        QTRY_VERIFY(!reset.isEmpty());
        QTRY_COMPARE(RowNames().size(), 4);
        QVERIFY(!anyEnabled());

        Select("song.mp3");
        QVERIFY(m_w->EditRename()->isEnabled());
        ListRows::RemoveRow(List(), RowNames().indexOf("song.mp3"));
        QCOMPARE(ListRows::SelCount(List()), 0);  // the selection does not move on
        QVERIFY(!anyEnabled());

        // The actions are forced on so that only a fresh recomputation, here triggered by
        // Ctrl+F12, can turn them off again.
        for (QAction* item : selectionItems())
            item->setEnabled(true);
        QTest::keyClick(List(), Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(!anyEnabled());

        for (QAction* item : selectionItems())
            item->setEnabled(true);
        // The same proof again, this time through the context menu's pop-up.
        m_w->BrOptionsBtn_Action();
        QVERIFY(m_w->EditConMenu && m_w->EditConMenu->isVisible());
        QVERIFY(!anyEnabled());
        m_w->EditConMenu->close();
    }

    void predicatesFollowSelection()
    {
        // With nothing selected every predicate is false, and the copy item keeps its general
        // title.
        QVERIFY(!m_w->SelectedListFile());
        QVERIFY(!m_w->SelectedCopyMedia());
        QCOMPARE(m_w->EditCopyMedia()->text(), QString("Copy Special"));
        Select("photo.jpg");
        QVERIFY(m_w->SelectedListFile() && m_w->SelectedOpenIn() && m_w->SelectedShowFile());
        QVERIFY(m_w->SelectedCopyMedia());
        // A picture row gives the copy item a picture-specific title.
        QCOMPARE(m_w->EditCopyMedia()->text(), QString("Copy Image"));
        Select("Album");
        // A folder can be listed and shown, but not opened in an application.
        QVERIFY(m_w->SelectedListFile() && !m_w->SelectedOpenIn() && m_w->SelectedShowFile());
        m_w->Controls().MediaTabs->SetValue(2);
        // On page 2 the Browse predicates are false even though the Browse row is still selected.
        QVERIFY(!m_w->SelectedListFile() && !m_w->SelectedShowFile());
    }
};

VARO_TEST_MAIN(TestBrowseCommandsMenus)
#include "test_browsecommands_menus.moc"
