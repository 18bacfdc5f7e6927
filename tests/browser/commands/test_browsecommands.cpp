/*
 * Tests the Browse list's commands (move, delete, rename, new folder, open in, show in Finder,
 * drag out, refresh, double click, context menu and the enabling of actions) against a real
 * temporary folder and a live Varolune window. init creates a folder holding a photo, a song and
 * two folders, and adds four matching rows; each test selects rows by name, drives the window
 * through ActionsEdit or its button and list slots, then checks the folder as Tree reads it, the
 * rows and the alerts AlertRecorder caught. Folder choosing, file-system faults, drags, URL
 * opening and revealing go through hooks the tests set, and cleanup clears them after every test.
 * Each slot ending in _data lists the cases that the slot of the same name reads through QFETCH.
 */
#include "app/varoglobals.h"
#include "browser/commands/browsecontrols.h"
#include "browser/listing/choosefolder.h"
#include "browser/commands/filecommands.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/listrows.h"
#include "favourites/editdirwin.h"
#include "browser/thumbs/thumbbrowser.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"
#include "platform/filerefs.h"
#include "platform/revealfile.h"
#include "platform/weblinks.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QAction>
#include <QKeyEvent>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include <cerrno>

using FileCommands::Step;

namespace {

// Parent folders are made first, so nested paths such as Album/inner.txt need no separate mkpath;
// if the open fails, QVERIFY records the failure and leaves the helper.
void Make(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The folder as text: "dir/" and "file=content", sorted.
QStringList Tree(const QString& root)
{
    QStringList out;
    // Hidden entries and subfolders are included, so a file moved into dest shows up as
    // "dest/photo.jpg=..."; the dot entries are left out.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            out << rel + "/";
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // Each file is read whole as text; the fixture files hold short words, so the photo
            // reads as "photo.jpg=photo".
            out << rel + "=" + QString::fromUtf8(f.readAll());
        }
    }
    // Sorted so that comparisons do not depend on the iterator's order.
    out.sort();
    return out;
}

// The folder as Tree reads it right after init; a test that expects nothing on disk to change
// compares against this.
const QStringList kFixture{"Album/", "Album/inner.txt=inner", "dest/", "photo.jpg=photo",
                           "song.mp3=song"};

// Only the message texts are kept, so expected alerts can be written as plain string lists in the
// order they were raised.
QStringList Messages(const TestUtils::AlertRecorder& r)
{
    QStringList out;
    for (const Platform::AlertRecord& a : r.alerts)
        out << a.message;
    return out;
}

} // namespace

class TestBrowseCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Rebuilt by init for each test and destroyed by cleanup, so each test gets a fresh window and
    // fresh state.
    std::unique_ptr<Varolune> m_w;
    // The listed folder, "media" inside the temporary folder; row paths, chooser answers and
    // expected file paths are all built from it.
    QString m_root;

    // Valid only between init and cleanup, while m_w holds a window.
    ThumbBrowser* List() const { return m_w->Controls().ThumbsList; }
    // Reads the name column of each row in display order; straight after init this gives
    // photo.jpg, song.mp3, Album, dest.
    QStringList RowNames() const
    {
        QStringList names;
        for (int i = 0; i < List()->model()->rowCount(); ++i)
            names << ListRows::Cell(List(), i, ThumbModel::NameCol);
        return names;
    }
    void Select(const QString& name)
    {
        // indexOf gives -1 for a name that is not a row, and QVERIFY2 then fails and reports that
        // name.
        const int row = RowNames().indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        List()->selectRow(row);
    }

private Q_SLOTS:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_root = m_tmp->path() + "/media";
        // The photo holds the word "photo" rather than image data, so Tree reads it as
        // "photo.jpg=photo", matching kFixture.
        Make(m_root + "/photo.jpg", "photo");
        Make(m_root + "/song.mp3", "song");
        Make(m_root + "/Album/inner.txt", "inner");
        QDir().mkpath(m_root + "/dest");
        m_w = std::make_unique<Varolune>();
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
        // Makes m_root the window's listed folder: moveAndDelete expects the move chooser to open
        // there, and listing expects a double click on a folder row to replace it.
        m_w->selthumbdir = m_root;
        // Added by hand in this order, so row indexes used later (0 for the photo, 1 for the song)
        // are fixed.
        const struct { const char* name; const char* kind; const char* label; } rows[] = {
            {"photo.jpg", "image", "JPEG"}, {"song.mp3", "audio", "MP3"},
            {"Album", "folder", "Folder"}, {"dest", "folder", "Folder"}};
        for (const auto& r : rows)
            List()->AddThumbnail(m_root + "/" + r.name, r.kind, r.label);
    }
    void cleanup()
    {
        // The window goes before the temporary folder it lists; then each hook and the
        // external-application table are reset so that no test's setup reaches the next one.
        m_w.reset();
        m_tmp.reset();
        FileCommands::SetFaultHook({});
        SetChooseFolderHook({});
        SetDragHook({});
        Platform::SetOpenUrlHook({});
        Platform::SetShowItemsHook({});
        VaroGlobals::externaldict.clear();
    }

    // Move and delete on a real folder: what the file system holds
    // afterwards, the rows of the list and the alerts, for success, cancel
    // and each refusal.
    void moveAndDelete_data()
    {
        // Each case names a command and the row it acts on, how the chooser and the question are
        // answered, which step the file system refuses, and the folder contents, rows and alert
        // texts expected afterwards.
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
        // Derived from kFixture: noPhoto drops the photo, and movedPhoto adds
        // "dest/photo.jpg=photo", which re-sorting places between "dest/" and "song.mp3=song".
        QStringList noPhoto = kFixture;
        noPhoto.removeOne("photo.jpg=photo");
        QStringList movedPhoto = noPhoto;
        movedPhoto << "dest/photo.jpg=photo";
        movedPhoto.sort();
        const QStringList noAlbum{"dest/", "photo.jpg=photo", "song.mp3=song"};
        const QStringList withoutPhoto{"song.mp3", "Album", "dest"};

        // Answer 0 confirms the question and answer 1 (the cancelled case) declines it; fault -1
        // lets every step succeed.
        QTest::newRow("delete file") << "Delete Item" << "photo.jpg" << "" << 0 << -1
                                     << noPhoto << withoutPhoto << QStringList{fileQ};
        QTest::newRow("delete cancelled") << "Delete Item" << "photo.jpg" << "" << 1 << -1
                                          << kFixture << all << QStringList{fileQ};
        QTest::newRow("delete folder") << "Delete Item" << "Album" << "" << 0 << -1 << noAlbum
                                       << QStringList{"photo.jpg", "song.mp3", "dest"}
                                       << QStringList{folderQ};
        // The refusal comes after the question, so both alerts appear: the user says yes, the
        // trash step fails with EACCES, and the folder and rows stay as they were.
        QTest::newRow("trash refused")
            << "Delete Item" << "photo.jpg" << "" << 0 << int(Step::Trash) << kFixture << all
            << QStringList{fileQ, "The selected item could not be moved to the Trash."};
        // A failed write check stops the command before the question is asked, so the refusal is
        // the only alert.
        QTest::newRow("delete read-only")
            << "Delete Item" << "photo.jpg" << "" << 0 << int(Step::WriteCheck) << kFixture << all
            << QStringList{"You cannot delete Volumes or Read-only Files."};
        QTest::newRow("move") << "Move Item" << "photo.jpg" << "dest" << 0 << -1 << movedPhoto
                              << withoutPhoto << QStringList{};
        // The command name matches whatever its case.
        QTest::newRow("command in other case") << "mOVE iTEM" << "photo.jpg" << "dest" << 0 << -1
                                               << movedPhoto << withoutPhoto << QStringList{};
        QTest::newRow("move folder") << "Move Item" << "Album" << "dest" << 0 << -1
                                     << QStringList{"dest/", "dest/Album/", "dest/Album/inner.txt=inner",
                                                    "photo.jpg=photo", "song.mp3=song"}
                                     << QStringList{"photo.jpg", "song.mp3", "dest"} << QStringList{};
        // Choosing "." picks the folder the photo is already in, which is reported as the name
        // being taken.
        QTest::newRow("move to where it is")
            << "Move Item" << "photo.jpg" << "." << 0 << -1 << kFixture << all
            << QStringList{"That filename is already taken by an item in that location."};
        QTest::newRow("move into itself")
            << "Move Item" << "Album" << "Album" << 0 << -1 << kFixture << all
            << QStringList{"A folder cannot be moved into itself."};
        // An empty choice means the chooser was cancelled, so nothing changes and no alert
        // appears.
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
        // The recorder gives answer as the button pressed for each question it records, which is
        // how the delete cases confirm or cancel.
        TestUtils::AlertRecorder recorder(answer);
        QString startFolder;
        // Records where the chooser was opened and answers with the chosen folder under m_root, or
        // with an empty string to mean cancel.
        SetChooseFolderHook([&](const ChooseFolderRequest& r) {
            startFolder = r.startFolder;
            return chosen.isEmpty() ? QString() : m_root + "/" + chosen;
        });
        // Only the case's step fails, with EACCES; every other step returns 0. For example,
        // int(Step::Rename) lets the write check pass and refuses the rename itself.
        if (fault >= 0)
            FileCommands::SetFaultHook([fault](Step step, const QString&) {
                return int(step) == fault ? EACCES : 0;
            });
        // Shows the photo in the right pane, so the end of the test can check whether the command
        // cleared it.
        m_w->selmediafile = m_root + "/photo.jpg";
        Select(row);

        m_w->ActionsEdit(command);
        QCOMPARE(Tree(m_root), tree);
        QCOMPARE(RowNames(), rows);
        QCOMPARE(Messages(recorder), alerts);
        // Checked only for moves without a fault; in each of those cases the chooser is opened and
        // must start at the listed folder.
        if (command.startsWith("Move") && fault < 0)
            QCOMPARE(startFolder, m_root);
        // A deleted file leaves the right pane empty; anything else keeps it.
        const bool fileDeleted = command == "Delete Item" && row != "Album" && tree != kFixture;
        // Worked through: "delete file" gives a tree without the photo, which differs from
        // kFixture, so the pane must be empty; "trash refused" leaves kFixture, and "delete
        // folder" names Album, so in both the pane keeps the photo.
        QCOMPARE(m_w->selmediafile.isEmpty(), fileDeleted);
    }

    void missingItem_data()
    {
        // Each command that acts on the selected item is run after that item's file has gone.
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
        // Removed after selecting, so the row and selection remain but point at a missing file.
        QFile::remove(m_root + "/photo.jpg");
        m_w->ActionsEdit(command);
        QCOMPARE(Messages(recorder), QStringList{"Varolune is having trouble opening this selection."});
        // The missing file is caught before any folder chooser opens, and the row count shows the
        // list is not changed.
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
        // QTRY_COMPARE polls, because the alert comes only after the click has been handled.
        QTRY_COMPARE(Messages(recorder), QStringList{"Varolune is having trouble opening this selection."});
        Select("Album");
        // A short wait gives the folder row's click time to be handled before checking that the
        // folder and alert count did not change.
        QTest::qWait(20);
        QCOMPARE(m_w->selthumbdir, m_root);
        QCOMPARE(recorder.alerts.size(), 1);
    }

    // The in-place rename: the name typed into the cell, what the folder
    // holds afterwards, the cell's text and stored reference, and the alert.
    void rename_data()
    {
        // Each case gives the name typed into the in-place editor, the name cell expected
        // afterwards (also the file's new name) and the alert expected, empty for none.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");   // the name cell afterwards
        QTest::addColumn<QString>("alert");
        const QString taken = "That filename is already taken by an item in that location.";
        const QString invalid = "That filename is invalid or contains illegal characters.";
        QTest::newRow("new name") << "beach.jpg" << "beach.jpg" << "";
        QTest::newRow("case only") << "Photo.jpg" << "Photo.jpg" << "";
        // Two blanks are kept as a name while a single blank is refused, as the "blank" case
        // expects.
        QTest::newRow("two blanks") << "  " << "  " << "";
        QTest::newRow("unchanged") << "photo.jpg" << "photo.jpg" << "";
        QTest::newRow("sibling") << "song.mp3" << "photo.jpg" << taken;
        QTest::newRow("empty") << "" << "photo.jpg" << invalid;
        QTest::newRow("blank") << " " << "photo.jpg" << invalid;
        QTest::newRow("slash") << "a/b" << "photo.jpg" << invalid;
        QTest::newRow("up") << ".." << "photo.jpg" << invalid;
        QTest::newRow("colon") << ":" << "photo.jpg" << invalid;
        QTest::newRow("question mark") << "why?.jpg" << "photo.jpg" << invalid;
        // A 300-character name gets past the typed-name checks and fails when the rename is tried,
        // so the alert is the rename failure, not the invalid-name message.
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
        // Given in lower case, and origsrctext is checked to hold the name the editor opened with.
        m_w->ActionsEdit("rename item");
        QCOMPARE(m_w->origsrctext, QString("photo.jpg"));
        // The in-place editor is looked up as a QLineEdit child of the list's viewport.
        auto* field = List()->viewport()->findChild<QLineEdit*>();
        QVERIFY(field && field->isVisible());
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(Messages(recorder), alert.isEmpty() ? QStringList() : QStringList{alert});
        // The photo is row 0 after init, and the test expects it to stay there whatever the rename
        // does.
        const int row = 0;
        QCOMPARE(ListRows::Cell(List(), row, ThumbModel::NameCol), cell);
        const QString file = ListRows::RowFile(List(), row);
        // The row's stored path must follow the cell, e.g. m_root + "/beach.jpg" after the "new
        // name" case.
        QCOMPARE(file, m_root + "/" + cell);
        QStringList expected = kFixture;
        // Replaces "photo.jpg=" with the expected name, e.g. "beach.jpg=photo"; re-sorting is
        // needed because a name such as "  " sorts before "Album/".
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
        // dest is the last row, so Return there has no row below it to move to.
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
        // Activating the window and waiting for it lets the editor really take the focus, which
        // the QTRY_VERIFY below waits for.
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
            // The selection moves to Album while the editor is still open; Return must still
            // rename the row the editor was opened for.
            Select("Album");
            QTest::keyClick(field, Qt::Key_Return);
        } else if (ending == "relist") {
            // Relisting while the editor is open must close it; the test waits for the four rows
            // to return and for the editor to go.
            m_w->ActionsEdit("Refresh List");
            QTRY_COMPARE(RowNames().size(), 4);
            QTRY_VERIFY(!List()->viewport()->findChild<QLineEdit*>());
        } else {
            QTest::keyClick(field, Qt::Key_Return);
        }
        QCOMPARE(Messages(recorder), QStringList());
        QStringList expected = kFixture;
        if (renamed) {
            // Anchored at the start and escaped because "photo.jpg" contains a dot; for row "dest"
            // this turns "dest/" into "renamed/" and leaves "Album/..." untouched.
            expected.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(row)),
                                      "renamed");
            QVERIFY(RowNames().contains("renamed"));
            QCOMPARE(ListRows::RowFile(List(), RowNames().indexOf("renamed")), m_root + "/renamed");
        }
        expected.sort();
        QCOMPARE(Tree(m_root), expected);
    }

    void deleteKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("text");
        // Each key comes with the character it types, 0x08 for backspace and 0x7F for forward
        // delete.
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
        // Sent straight to the list, so the key event carries that text, as it does when typed on
        // a keyboard.
        QApplication::sendEvent(List(), &press);
        // The delete question is asked and cancelled, so the folder stays as kFixture.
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
        // All three parts are shown and enabled first, so a command that lets the player go can be
        // seen hiding and disabling them.
        for (QWidget* part : {static_cast<QWidget*>(c.MediaPlayer), static_cast<QWidget*>(c.PlayerBox),
                              static_cast<QWidget*>(c.EQBox)}) {
            part->setEnabled(true);
            part->setVisible(true);
        }
        // The stop count before the command; the check below compares against it, since the count
        // may not start at zero.
        const int stops = c.MediaPlayer->StopCount();
        Select(row);
        // Switching to page 2 shows that the selected Browse row is used whichever page is
        // showing.
        c.MediaTabs->SetValue(2);
        m_w->ActionsEdit("Delete Item");
        QCOMPARE(recorder.alerts.size(), 1);
        // Exactly one stop for the audio row and none for the picture row, even though the delete
        // was cancelled.
        QCOMPARE(c.MediaPlayer->StopCount() - stops, stopped ? 1 : 0);
        QCOMPARE(c.MediaPlayer->isHidden(), stopped);
        QCOMPARE(c.PlayerBox->isHidden() && !c.PlayerBox->isEnabled(), stopped);
        QCOMPARE(c.EQBox->isHidden() && !c.EQBox->isEnabled(), stopped);
        QCOMPARE(Tree(m_root), kFixture);
    }

    void buttons()
    {
        // Button 1 cancels the delete question, so the photo stays.
        TestUtils::AlertRecorder recorder(1);
        Select("photo.jpg");
        m_w->BrDeleteBtn_Action();
        QCOMPARE(Messages(recorder), QStringList{"Are you sure you want to delete the selected File?"});
        // With nothing selected, the options button must still open the Browse menu.
        List()->clearSelection();
        m_w->BrOptionsBtn_Action();
        QVERIFY(m_w->EditConMenu->isVisible());
        m_w->EditConMenu->close();
        // Worked through: 7 and 10 appear in the label as "New Thumbnails ( 7 / 10 )".
        m_w->ThumbsList_ThumbPicsUpdated(7, 10);
        QCOMPARE(m_w->Controls().ThumbsDirLabel->text(), QString("New Thumbnails ( 7 / 10 )"));
    }

    void newFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("alerts");
        QTest::newRow("made") << "Trips" << false << QStringList{};
        QTest::newRow("read-only folder")
            << "" << true << QStringList{"New Folders cannot be added to read-only locations."};
    }
    void newFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, alerts);
        TestUtils::AlertRecorder recorder;
        // The write check fails with EROFS, so the command refuses before any dialog appears.
        if (readOnly)
            FileCommands::SetFaultHook([](Step step, const QString&) {
                return step == Step::WriteCheck ? EROFS : 0;
            });
        bool shown = false;
        // The timer fires once events are processed; the test expects this while
        // BrNewDirBtn_Action has the EditDirWin dialog open, so it can type the name and press
        // Save. In the read-only case no dialog is found and shown stays false.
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
        // The new folder is the fifth row, index 4, after the four rows from init, and its kind
        // column reads "folder".
        if (!readOnly)
            QCOMPARE(ListRows::Cell(List(), 4, ThumbModel::KindCol), QString("folder"));
    }

    void newFolderInMissingFolder()
    {
        TestUtils::AlertRecorder recorder;
        // The listed folder does not exist, and adding a folder there must raise no alert.
        m_w->selthumbdir = m_root + "/gone";
        m_w->ActionsEdit("Add New Folder");
        QVERIFY(recorder.alerts.isEmpty());
    }

    void contextMenu_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("entries");
        // Empty strings stand for separators, as the loop below records them.
        QStringList entries{"Add to Favorites", "", "Open in", "Show in Finder", "", "Rename Item",
                            "Move Item", "", "Open Folder...", "Refresh List"};
        QTest::newRow("at open") << 0 << entries;
        // Only the popped-up menu has Delete Item, placed at index 7 after Move Item and before
        // the separator.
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
        // The centre of row 1's second column, the song's row, is clicked.
        const QPoint at = List()->visualRect(List()->model()->index(1, 1)).center();
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(ListRows::SelIndex(List()), 1);
        QTRY_VERIFY(m_w->EditConMenu && m_w->EditConMenu->isVisible());
        QVERIFY(m_w->EditConMenu->actions().contains(m_w->EditDelete()));
        QCOMPARE(m_w->selmediafile, QString("/shown"));
        m_w->EditConMenu->close();
    }

    // "Open in" opens the selected file in the application its entry carries,
    // also when the application's name is a command's, and whatever the list
    // holds under that name since.
    void openIn()
    {
        // A shell script that writes its first argument to a file named after itself plus ".out",
        // so the test can read back which file it was opened with.
        const QString app = m_tmp->path() + "/recorder.sh";
        Make(app, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\n");
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An entry under the same name points at another program; opening must use the application
        // passed in, not this entry.
        VaroGlobals::externaldict.insert("Delete Item", m_tmp->path() + "/edited-since.sh");
        TestUtils::AlertRecorder recorder;
        Select("photo.jpg");
        m_w->OpenSelectedWith("Delete Item", app);
        const auto recorded = [&] {
            QFile out(app + ".out");
            return out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()) : QString();
        };
        // QTRY_COMPARE polls, because the script runs as a separate process and its output file
        // appears later.
        QTRY_COMPARE(recorded(), m_root + "/photo.jpg");
        QCOMPARE(Tree(m_root), kFixture);
        QVERIFY(recorder.alerts.isEmpty());
    }

    void openInUnknownApplication_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("message");
        // On page 0 the unknown name raises this alert and one beep.
        QTest::newRow("browse") << 0 << "Browse Menu Item (Key: Viewer) not in external dictionary.";
        QTest::newRow("search") << 2 << "";  // nothing selected there: nothing happens
    }
    void openInUnknownApplication()
    {
        QFETCH(int, page);
        QFETCH(QString, message);
        TestUtils::AlertRecorder recorder;
        Select("photo.jpg");
        m_w->Controls().MediaTabs->SetValue(page);
        // Beeps are counted as a difference from this starting value.
        const int beeps = Platform::BeepCount();
        m_w->ActionsEdit("Viewer");
        QCOMPARE(Messages(recorder), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(Platform::BeepCount() - beeps, message.isEmpty() ? 0 : 1);
    }

    void showInFinder()
    {
        QList<QUrl> opened;
        QStringList revealed;
        // The hooks record the requests and report success, so nothing is actually opened.
        Platform::SetOpenUrlHook([&](const QUrl& url) { opened << url; return true; });
        Platform::SetShowItemsHook([&](const QString& uri) { revealed << uri; return true; });
        Select("Album");
        m_w->ActionsEdit("Show in Finder");
        Select("photo.jpg");
        m_w->ActionsEdit("Show in Finder");
        // The folder is opened as a file URL, while the file is revealed once through the
        // show-items hook, as a URI that converts back to its path.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_root + "/Album")});
        QCOMPARE(revealed.size(), 1);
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
        SetDragHook([&](const QMimeData& data, int offered) {
            urls = data.urls();
            // The target answers with the case's action only when copying is offered, and refuses
            // otherwise.
            return offered & Qt::CopyAction ? targetAction : int(Qt::IgnoreAction);
        });
        Select(row);
        // DragRow returns true only when the target took a copy; a move answer counts as not
        // copied.
        QCOMPARE(m_w->ThumbsList_DragRow(0), copied);
        // A folder row starts no drag, so the hook never runs and urls stays empty.
        QCOMPARE(urls, dragged ? QList<QUrl>{QUrl::fromLocalFile(m_root + "/" + row)} : QList<QUrl>{});
        QCOMPARE(Tree(m_root), kFixture);
    }

    // Refresh lists the Browse folder again; a double click on a folder row
    // makes it the listed folder; clicks on rows of the other kind do neither.
    void listing()
    {
        Make(m_root + "/new.jpg", "new");
        // With page 2 showing, Refresh List must leave the Browse rows alone, so after a short
        // wait there are still four.
        m_w->Controls().MediaTabs->SetValue(2);
        m_w->ActionsEdit("Refresh List");
        QTest::qWait(50);
        QCOMPARE(RowNames().size(), 4);
        m_w->Controls().MediaTabs->SetValue(0);
        m_w->ActionsEdit("Refresh List");
        // The relist reads the folder and replaces the rows added by hand, now including new.jpg.
        QTRY_COMPARE(RowNames(), (QStringList{"Album", "dest", "new.jpg", "photo.jpg", "song.mp3"}));

        Make(m_root + "/Album/cover.png", "cover");
        Select("photo.jpg");
        // A double click on the photo row must leave the listed folder as it is.
        m_w->ThumbsList_DoubleClick();
        Select("Album");
        QCOMPARE(m_w->selthumbdir, m_root);
        m_w->ThumbsList_DoubleClick();
        QCOMPARE(m_w->selthumbdir, m_root + "/Album");
        QCOMPARE(m_w->selthumbkind, QString("folder"));
        // After entering Album only cover.png is among the rows; inner.txt, also in that folder,
        // is not listed.
        QTRY_COMPARE(RowNames(), QStringList{"cover.png"});
    }

    // The enabling follows the list when a relist or a removal drops the
    // selection, and is recomputed before a shortcut or a context menu.
    void enablingNeverGoesStale()
    {
        // The four actions that depend on a row being selected.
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
        // The model reset shows that the relist has actually happened before the enabling is
        // checked.
        QSignalSpy reset(List()->model(), &QAbstractItemModel::modelReset);
        m_w->ActionsEdit("Refresh List");
        QTRY_VERIFY(!reset.isEmpty());
        QTRY_COMPARE(RowNames().size(), 4);
        // The relist drops the selection, so all four actions must be disabled.
        QVERIFY(!anyEnabled());

        Select("song.mp3");
        QVERIFY(m_w->EditRename()->isEnabled());
        ListRows::RemoveRow(List(), RowNames().indexOf("song.mp3"));
        QCOMPARE(ListRows::SelCount(List()), 0);  // the selection does not move on
        QVERIFY(!anyEnabled());

        // Turned on by force, so the shortcut below must recompute the enabling and turn them off
        // again, since nothing is selected.
        for (QAction* item : selectionItems())
            item->setEnabled(true);
        QTest::keyClick(List(), Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(!anyEnabled());

        for (QAction* item : selectionItems())
            item->setEnabled(true);
        // Opening the menu must recompute the enabling in the same way.
        m_w->BrOptionsBtn_Action();
        QVERIFY(m_w->EditConMenu && m_w->EditConMenu->isVisible());
        QVERIFY(!anyEnabled());
        m_w->EditConMenu->close();
    }

    void predicatesFollowSelection()
    {
        QVERIFY(!m_w->SelectedListFile());
        QVERIFY(!m_w->SelectedCopyMedia());
        // With nothing selected the entry reads "Copy Special"; with the photo selected it reads
        // "Copy Image".
        QCOMPARE(m_w->EditCopyMedia()->text(), QString("Copy Special"));
        Select("photo.jpg");
        QVERIFY(m_w->SelectedListFile() && m_w->SelectedOpenIn() && m_w->SelectedShowFile());
        QVERIFY(m_w->SelectedCopyMedia());
        QCOMPARE(m_w->EditCopyMedia()->text(), QString("Copy Image"));
        Select("Album");
        // A folder row counts as a list item that can be shown, but not as one that can be opened
        // in an application.
        QVERIFY(m_w->SelectedListFile() && !m_w->SelectedOpenIn() && m_w->SelectedShowFile());
        // On page 2 the Browse selection no longer counts, though Album is still selected in the
        // list.
        m_w->Controls().MediaTabs->SetValue(2);
        QVERIFY(!m_w->SelectedListFile() && !m_w->SelectedShowFile());
    }
};

VARO_TEST_MAIN(TestBrowseCommands)
#include "test_browsecommands.moc"
