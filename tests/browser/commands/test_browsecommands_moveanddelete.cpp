// Move and delete from the Browse list on a real folder: what the folder
// holds afterwards, the rows and the alerts; items gone before the command,
// clicks on rows whose file went away, the delete keys, and the player let
// go before its file is touched.
#include "browsecommandstest.h"

#include "browser/commands/filecommands.h"
#include "browser/commands/itemlook.h"
#include "browser/commands/listrows.h"
#include "browser/listing/choosefolder.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "media/player/movieplayer.h"

#include <QKeyEvent>
#include <QScopeGuard>

#include <cerrno>
#include <chrono>
#include <thread>

using FileCommands::Step;
using namespace BrowseFixtures;

class TestBrowseCommandsMoveAndDelete : public BrowseCommandsTest {
    Q_OBJECT

private Q_SLOTS:
    // Move and delete on a real folder: what the file system holds
    // afterwards, the rows of the list and the alerts, for success, cancel
    // and each refusal.
    void moveAndDelete_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("chosen");  // folder picked for a move; empty: cancel
        QTest::addColumn<int>("answer");      // button pressed in the question
        QTest::addColumn<int>("fault");       // a step refused by the system, or -1
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("alerts");
        const QStringList all{"photo.jpg", "song.mp3", "Album", "dest"};
        const QString fileQ = "Are you sure you want to delete the selected File?";
        const QString folderQ = "Are you sure you want to delete the selected Folder?";
        QStringList noPhoto = kFixture;
        noPhoto.removeOne("photo.jpg=photo");
        QStringList movedPhoto = noPhoto;
        movedPhoto << "dest/photo.jpg=photo";
        movedPhoto.sort();
        const QStringList noAlbum{"dest/", "photo.jpg=photo", "song.mp3=song"};
        const QStringList withoutPhoto{"song.mp3", "Album", "dest"};

        QTest::newRow("delete file") << "Delete Item" << "photo.jpg" << "" << 0 << -1
                                     << noPhoto << withoutPhoto << QStringList{fileQ};
        QTest::newRow("delete cancelled") << "Delete Item" << "photo.jpg" << "" << 1 << -1
                                          << kFixture << all << QStringList{fileQ};
        QTest::newRow("delete folder") << "Delete Item" << "Album" << "" << 0 << -1 << noAlbum
                                       << QStringList{"photo.jpg", "song.mp3", "dest"}
                                       << QStringList{folderQ};
        QTest::newRow("trash refused")
            << "Delete Item" << "photo.jpg" << "" << 0 << int(Step::Trash) << kFixture << all
            << QStringList{fileQ, "The selected item could not be moved to the Trash."};
        QTest::newRow("delete read-only")
            << "Delete Item" << "photo.jpg" << "" << 0 << int(Step::WriteCheck) << kFixture << all
            << QStringList{"You cannot delete Volumes or Read-only Files."};
        QTest::newRow("move") << "Move Item" << "photo.jpg" << "dest" << 0 << -1 << movedPhoto
                              << withoutPhoto << QStringList{};
        QTest::newRow("command in other case") << "mOVE iTEM" << "photo.jpg" << "dest" << 0 << -1
                                               << movedPhoto << withoutPhoto << QStringList{};
        QTest::newRow("move folder") << "Move Item" << "Album" << "dest" << 0 << -1
                                     << QStringList{"dest/", "dest/Album/", "dest/Album/inner.txt=inner",
                                                    "photo.jpg=photo", "song.mp3=song"}
                                     << QStringList{"photo.jpg", "song.mp3", "dest"} << QStringList{};
        QTest::newRow("move to where it is")
            << "Move Item" << "photo.jpg" << "." << 0 << -1 << kFixture << all
            << QStringList{"That filename is already taken by an item in that location."};
        QTest::newRow("move into itself")
            << "Move Item" << "Album" << "Album" << 0 << -1 << kFixture << all
            << QStringList{"A folder cannot be moved into itself."};
        QTest::newRow("move cancelled") << "Move Item" << "photo.jpg" << "" << 0 << -1 << kFixture
                                        << all << QStringList{};
        QTest::newRow("move refused")
            << "Move Item" << "photo.jpg" << "dest" << 0 << int(Step::Rename) << kFixture << all
            << QStringList{"The selected item could not be moved."};
        QTest::newRow("move read-only")
            << "Move Item" << "song.mp3" << "dest" << 0 << int(Step::WriteCheck) << kFixture << all
            << QStringList{"You cannot rename/move Volumes or Read-only Files."};
    }
    void moveAndDelete()
    {
        QFETCH(QString, command);
        QFETCH(QString, row);
        QFETCH(QString, chosen);
        QFETCH(int, answer);
        QFETCH(int, fault);
        QFETCH(QStringList, tree);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, alerts);
        TestUtils::AlertRecorder recorder(answer);
        QString startFolder;
        SetChooseFolderHook([&](const ChooseFolderRequest& r) {
            startFolder = r.startFolder;
            return chosen.isEmpty() ? QString() : m_root + "/" + chosen;
        });
        if (fault >= 0)
            FileCommands::SetFaultHook([fault](Step step, const QString&) {
                return int(step) == fault ? EACCES : 0;
            });
        m_w->selmediafile = m_root + "/photo.jpg";
        Select(row);

        m_w->ActionsEdit(command);
        QCOMPARE(Tree(m_root), tree);
        QCOMPARE(RowNames(), rows);
        QCOMPARE(Messages(recorder), alerts);
        if (command.startsWith("Move") && fault < 0)
            QCOMPARE(startFolder, m_root);
        // A deleted file leaves the right pane empty; anything else keeps it.
        const bool fileDeleted = command == "Delete Item" && row != "Album" && tree != kFixture;
        QCOMPARE(m_w->selmediafile.isEmpty(), fileDeleted);
    }

    // The look at the item sleeps apart from its disk, as on a busy machine
    // short of memory: the disk answered, and the file is deleted.
    void deleteWhileItsLookSleeps()
    {
        TestUtils::AlertRecorder recorder(0); // Delete
        ItemLook::SetLookHookForTest([](const QString&) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
        const auto restore = qScopeGuard([] { ItemLook::SetLookHookForTest({}); });
        Select("photo.jpg");
        m_w->ActionsEdit("Delete Item");
        QCOMPARE(Messages(recorder), QStringList{"Are you sure you want to delete the selected File?"});
        QVERIFY(!QFile::exists(m_root + "/photo.jpg"));
    }

    void missingItem_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("rename") << "Rename Item";
        QTest::newRow("move") << "Move Item";
        QTest::newRow("delete") << "Delete Item";
    }
    void missingItem()
    {
        QFETCH(QString, command);
        TestUtils::AlertRecorder recorder;
        bool asked = false;
        SetChooseFolderHook([&](const ChooseFolderRequest&) { asked = true; return QString(); });
        Select("photo.jpg");
        QFile::remove(m_root + "/photo.jpg");
        m_w->ActionsEdit(command);
        QCOMPARE(Messages(recorder), QStringList{"Varolune is having trouble opening this selection."});
        QVERIFY(!asked);
        QCOMPARE(RowNames().size(), 4);
    }

    // A click on a row whose file went away gives the selection alert once
    // the click is done; a click on a folder row changes nothing.
    void clickOnRow()
    {
        TestUtils::AlertRecorder recorder;
        QFile::remove(m_root + "/photo.jpg");
        Select("photo.jpg");
        QTRY_COMPARE(Messages(recorder), QStringList{"Varolune is having trouble opening this selection."});
        Select("Album");
        QTest::qWait(20);
        QCOMPARE(m_w->selthumbdir, m_root);
        QCOMPARE(recorder.alerts.size(), 1);
    }

    void deleteKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("text");
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0x08;
        QTest::newRow("forward delete") << int(Qt::Key_Delete) << 0x7F;
    }
    void deleteKeys()
    {
        QFETCH(int, key);
        QFETCH(int, text);
        TestUtils::AlertRecorder recorder(1); // Cancel
        Select("song.mp3");
        List()->setFocus();
        // With the text the keyboard gives these keys.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(text)));
        QApplication::sendEvent(List(), &press);
        QCOMPARE(Messages(recorder), QStringList{"Are you sure you want to delete the selected File?"});
        QCOMPARE(Tree(m_root), kFixture);
        // The key still reaches the list.
        QCOMPARE(m_w->Controls().ThumbsList->model()->rowCount(), 4);
    }

    // Rename, move and delete of an audio or video row let the player go
    // first, and it stays stopped and hidden when the command is cancelled;
    // other rows leave it alone. The Browse row is used whatever page shows.
    void playerLetGo_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("audio") << "song.mp3" << true;
        QTest::newRow("picture") << "photo.jpg" << false;
    }
    void playerLetGo()
    {
        QFETCH(QString, row);
        QFETCH(bool, stopped);
        TestUtils::AlertRecorder recorder(1); // Cancel
        const MainControls& c = m_w->Controls();
        for (QWidget* part : {static_cast<QWidget*>(c.MediaPlayer), static_cast<QWidget*>(c.PlayerBox),
                              static_cast<QWidget*>(c.EQBox)}) {
            part->setEnabled(true);
            part->setVisible(true);
        }
        const int stops = c.MediaPlayer->StopCount();
        Select(row);
        c.MediaTabs->SetValue(2);
        m_w->ActionsEdit("Delete Item");
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(c.MediaPlayer->StopCount() - stops, stopped ? 1 : 0);
        QCOMPARE(c.MediaPlayer->isHidden(), stopped);
        QCOMPARE(c.PlayerBox->isHidden() && !c.PlayerBox->isEnabled(), stopped);
        QCOMPARE(c.EQBox->isHidden() && !c.EQBox->isEnabled(), stopped);
        QCOMPARE(Tree(m_root), kFixture);
    }
};

VARO_TEST_MAIN(TestBrowseCommandsMoveAndDelete)
#include "test_browsecommands_moveanddelete.moc"
