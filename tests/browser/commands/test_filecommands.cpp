/*
 * Checks the FileCommands functions against real temporary folders: name checks, rename, move
 * (also onto another volume by copying), trash, new folder, the write check, path rewriting after
 * a move, and the alert texts. Most tests compare the whole tree, as Tree's sorted text, with what
 * it should be afterwards, so a change anywhere else also fails the test. System failures are
 * forced through SetFaultHook, which Inject fills from Fault entries. cleanup clears the hook
 * after every test function, so no fault carries into the next.
 */
#include "browser/commands/filecommands.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <sys/stat.h>

using namespace FileCommands;

// Answers each step of one kind with an errno, after a count of calls of that
// step that still succeed.
struct Fault {
    Step step;
    int err;
    // The count drops on each matching call. With after 2, the first two calls of the step
    // succeed, and the third and every later one return err.
    int after = 0;
};

// The declarations let these types serve as QTest data columns, including the QList<Fault> column
// of moveRefused.
Q_DECLARE_METATYPE(FileCommands::Outcome)
Q_DECLARE_METATYPE(FileCommands::Command)
Q_DECLARE_METATYPE(Fault)

namespace {

void Make(const QString& path, const QByteArray& content)
{
    // The parent folders are made first, so nested paths such as dir/inner.txt can be written in
    // one call. A failing QVERIFY returns from Make only, not from the test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The folder as text: "dir/", "file=content", "link->target", sorted.
QStringList Tree(const QString& root)
{
    QStringList out;
    // Hidden brings in dot files such as .b.png, and System lets entries like the fixture's
    // dangling link be listed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = QDir(root).relativeFilePath(path);
        // Only the last part of a link's target is kept. The fixture's link gives
        // "gone.jpg->nowhere", and a relative link to a.jpg still reads "link.jpg->a.jpg" after
        // its folder moves elsewhere.
        if (info.isSymLink())
            out << rel + QStringLiteral("->") + info.symLinkTarget().section(QLatin1Char('/'), -1);
        else if (info.isDir())
            out << rel + QLatin1Char('/');
        else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out << rel + QLatin1Char('=') + QString::fromUtf8(f.readAll());
        }
    }
    // Sorting makes the list independent of the order in which the iterator walks the tree.
    out.sort();
    return out;
}

// The standard fixture: two pictures, a folder with a file, an empty
// destination folder and a link that points nowhere.
void Fixture(const QString& root)
{
    // The fixture's Tree is "dest/", "dir/", "dir/inner.txt=inner", "gone.jpg->nowhere",
    // "other.jpg=other", "photo.jpg=photo".
    Make(root + "/photo.jpg", "photo");
    Make(root + "/other.jpg", "other");
    Make(root + "/dir/inner.txt", "inner");
    QDir().mkpath(root + "/dest");
    QFile::link(root + "/nowhere", root + "/gone.jpg");
}

// At 300 characters the name passes the name check but is longer than the usual 255-byte file name
// limit, so the system refuses it, which gives the Refused rows.
const QString kLong(300, QLatin1Char('n'));

void Inject(QList<Fault> faults)
{
    // The list is captured by copy in a mutable lambda, so each fault's count persists between
    // calls. The first matching fault whose count is spent answers, and 0 lets the step proceed;
    // the path is ignored.
    SetFaultHook([faults](Step step, const QString&) mutable {
        for (Fault& f : faults) {
            if (f.step == step && f.after-- <= 0)
                return f.err;
        }
        return 0;
    });
}

} // namespace

class TestFileCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs cleanup after every test function and every data row, so each one starts with no
    // hook.
    void cleanup() { SetFaultHook({}); }

    void typedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("check");
        // In these rows, empty and a single blank are Incomplete (not yet typed), while two blanks
        // are a valid name. Slash, backslash, colon, question mark, NUL, "." and ".." are Invalid.
        const int ok = int(NameCheck::Valid), inc = int(NameCheck::Incomplete),
                  bad = int(NameCheck::Invalid);
        QTest::newRow("plain") << "Holiday 2024.jpg" << ok;
        QTest::newRow("two blanks") << "  " << ok;
        QTest::newRow("hidden") << ".hidden" << ok;
        QTest::newRow("unicode") << QString::fromUtf8("Fotoğraf 写真") << ok;
        QTest::newRow("empty") << "" << inc;
        QTest::newRow("one blank") << " " << inc;
        QTest::newRow("slash") << "a/b" << bad;
        QTest::newRow("dot") << "." << bad;
        QTest::newRow("dot dot") << ".." << bad;
        QTest::newRow("colon") << ":" << bad;
        QTest::newRow("backslash") << "a\\b" << bad;
        QTest::newRow("question mark") << "why?" << bad;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << bad;
    }
    void typedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, check);
        QCOMPARE(int(CheckTypedName(name)), check);
    }

    void rename_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("afterwards"); // the item's name afterwards
        QTest::newRow("new name") << "photo.jpg" << "beach.jpg" << Outcome::Done << "beach.jpg";
        QTest::newRow("case only") << "photo.jpg" << "Photo.jpg" << Outcome::Done << "Photo.jpg";
        QTest::newRow("two blanks") << "photo.jpg" << "  " << Outcome::Done << "  ";
        QTest::newRow("folder") << "dir" << "Folder 2" << Outcome::Done << "Folder 2";
        // The item's own name gives Unchanged, and the tree is left as it was.
        QTest::newRow("same name") << "photo.jpg" << "photo.jpg" << Outcome::Unchanged << "photo.jpg";
        QTest::newRow("sibling") << "photo.jpg" << "other.jpg" << Outcome::NameTaken << "photo.jpg";
        // A dangling link holds the name even though its target does not exist.
        QTest::newRow("dangling link") << "photo.jpg" << "gone.jpg" << Outcome::NameTaken << "photo.jpg";
        QTest::newRow("empty") << "photo.jpg" << "" << Outcome::InvalidName << "photo.jpg";
        QTest::newRow("blank") << "photo.jpg" << " " << Outcome::InvalidName << "photo.jpg";
        QTest::newRow("slash") << "photo.jpg" << "a/b" << Outcome::InvalidName << "photo.jpg";
        QTest::newRow("up") << "photo.jpg" << ".." << Outcome::InvalidName << "photo.jpg";
        QTest::newRow("colon") << "photo.jpg" << ":" << Outcome::InvalidName << "photo.jpg";
        // The validity test comes first: an invalid name that is also taken
        // is refused as invalid, before anything is looked up.
        QTest::newRow("dot into folder") << "photo.jpg" << "." << Outcome::InvalidName << "photo.jpg";
        QTest::newRow("refused by the system") << "photo.jpg" << kLong << Outcome::Refused << "photo.jpg";
        // An empty afterwards skips the r.path check, since no item exists.
        QTest::newRow("missing") << "lost.jpg" << "found.jpg" << Outcome::Missing << "";
    }
    void rename()
    {
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(Outcome, outcome);
        QFETCH(QString, afterwards);
        QTemporaryDir tmp;
        Fixture(tmp.path());
        QStringList expected = Tree(tmp.path());
        // For Done, every line that begins with the item's name gets the new name: "dir/" and
        // "dir/inner.txt=inner" become "Folder 2/" and "Folder 2/inner.txt=inner". The name is
        // escaped because names hold dots.
        if (outcome == Outcome::Done)
            expected.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(item)),
                                      afterwards);
        // A renamed line can sort elsewhere, for example "Photo.jpg" now comes before "dest/".
        expected.sort();

        const Result r = RenameItem(tmp.path() + "/" + item, name);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(Tree(tmp.path()), expected);
        if (!afterwards.isEmpty())
            QCOMPARE(r.path, tmp.path() + "/" + afterwards);
    }

    void move_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("file") << "photo.jpg" << "dest" << Outcome::Done;
        QTest::newRow("folder") << "dir" << "dest" << Outcome::Done;
        QTest::newRow("dangling link") << "gone.jpg" << "dest" << Outcome::Done;
        // "." is the item's own folder, where its name is already in use, so the move counts as
        // NameTaken.
        QTest::newRow("its own folder") << "photo.jpg" << "." << Outcome::NameTaken;
        QTest::newRow("name there") << "photo.jpg" << "dest/taken" << Outcome::NameTaken;
        // Moving a folder into itself or into a folder below it is refused before anything
        // changes.
        QTest::newRow("into itself") << "dir" << "dir" << Outcome::IntoItself;
        QTest::newRow("below itself") << "dir" << "dir/sub" << Outcome::IntoItself;
        QTest::newRow("no such folder") << "photo.jpg" << "nothere" << Outcome::Missing;
        // A file given as the target folder counts as Missing, the same as a folder that does not
        // exist.
        QTest::newRow("folder is a file") << "photo.jpg" << "other.jpg" << Outcome::Missing;
        QTest::newRow("missing item") << "lost.jpg" << "dest" << Outcome::Missing;
    }
    void move()
    {
        QFETCH(QString, item);
        QFETCH(QString, folder);
        QFETCH(Outcome, outcome);
        QTemporaryDir tmp;
        const QString root = tmp.path();
        Fixture(root);
        // These extra entries are made before the snapshot, so they belong to every row's expected
        // tree. dest/taken already holds photo.jpg, and dir/sub is the target of "below itself".
        Make(root + "/dest/taken/photo.jpg", "someone else's");
        QDir().mkpath(root + "/dir/sub");
        QStringList expected = Tree(root);
        if (outcome == Outcome::Done) {
            // The lines of the moved item get the folder in front: "dir/sub/" becomes
            // "dest/dir/sub/", and the link becomes "dest/gone.jpg->nowhere".
            expected.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(item)),
                                      folder + "/" + item);
            expected.sort();
        }
        const Result r = MoveItem(root + "/" + item, root + "/" + folder);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(Tree(root), expected);
    }

    // The move onto another volume: copied, checked, then the original
    // removed; forced on one volume through the hook, and for real where the
    // test machine has a second volume.
    void moveAcrossVolumes_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("forced") << true;
        QTest::newRow("real second volume") << false;
    }
    void moveAcrossVolumes()
    {
        QFETCH(bool, forced);
        QTemporaryDir tmp;
        // The forced row uses a second folder on the same volume and makes the rename fail with
        // EXDEV, the errno the system gives across file systems. The real row tries /dev/shm and
        // skips when that cannot be made or sits on the same device.
        QScopedPointer<QTemporaryDir> other(forced ? new QTemporaryDir
                                                   : new QTemporaryDir("/dev/shm/varotest-XXXXXX"));
        if (!forced && (!other->isValid()
                        || QStorageInfo(other->path()).device() == QStorageInfo(tmp.path()).device()))
            QSKIP("no second volume to move onto");
        if (forced)
            Inject({{Step::Rename, EXDEV}});
        const QString root = tmp.path();
        Make(root + "/album/a.jpg", "a");
        Make(root + "/album/deep/.b.png", "b");
        // The link's target is relative, so it still points at a.jpg after the copy.
        QFile::link("a.jpg", root + "/album/link.jpg");
        // Owner-only permissions and a modification time 400 days back show whether the copy
        // carries over mode and time.
        QFile::setPermissions(root + "/album/a.jpg", QFile::ReadOwner | QFile::WriteOwner);
        const QDateTime stamp = QDateTime::currentDateTime().addDays(-400);
        {
            QFile f(root + "/album/a.jpg");
            QVERIFY(f.open(QIODevice::ReadWrite));
            // setFileTime works on an open file, so a.jpg is opened for reading and writing first.
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        const QStringList before = Tree(root + "/album");
        const QFile::Permissions mode = QFileInfo(root + "/album/a.jpg").permissions();

        // The album is moved into the other folder and ends up as other/album.
        const Result r = MoveItem(root + "/album", other->path());
        QCOMPARE(r.outcome, Outcome::Done);
        QCOMPARE(r.path, other->path() + "/album");
        QVERIFY(!QFileInfo::exists(root + "/album"));
        QCOMPARE(Tree(r.path), before);
        const QFileInfo moved(r.path + "/a.jpg");
        QCOMPARE(moved.permissions(), mode);
        // Times are compared in whole seconds, so a copy that keeps only second precision still
        // passes.
        QCOMPARE(moved.lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    }

    // Each failing step of a move leaves the files as they were, or, for a
    // folder whose original was only partly removed, a complete copy.
    void moveRefused_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<Outcome>("outcome");
        // A plain refusal of the rename, with no copy attempted.
        QTest::newRow("rename refused") << "album" << QList<Fault>{{Step::Rename, EACCES}}
                                        << Outcome::Refused;
        // The first two copy steps succeed and the third fails. The expected tree shows the
        // partial copy gone from dest.
        QTest::newRow("copy fails half-way")
            << "album" << QList<Fault>{{Step::Rename, EXDEV}, {Step::Copy, EIO, 2}}
            << Outcome::Refused;
        // The copy completes but the original cannot be removed at all, so the copy is withdrawn
        // and both trees are as before.
        QTest::newRow("original file stays")
            << "one.jpg" << QList<Fault>{{Step::Rename, EXDEV}, {Step::RemoveOriginal, EBUSY}}
            << Outcome::Refused;
        QTest::newRow("original folder stays")
            << "album" << QList<Fault>{{Step::Rename, EXDEV}, {Step::RemoveOriginal, EBUSY}}
            << Outcome::Refused;
        // One removal succeeds and the next fails, so the original folder is partly gone. The
        // outcome is PartlyMoved, with a complete copy in dest.
        QTest::newRow("original folder partly removed")
            << "album" << QList<Fault>{{Step::Rename, EXDEV}, {Step::RemoveOriginal, EBUSY, 1}}
            << Outcome::PartlyMoved;
    }
    void moveRefused()
    {
        QFETCH(QString, item);
        QFETCH(QList<Fault>, faults);
        QFETCH(Outcome, outcome);
        QTemporaryDir tmp;
        const QString root = tmp.path();
        Make(root + "/src/one.jpg", "1");
        Make(root + "/src/album/a.jpg", "a");
        Make(root + "/src/album/b.jpg", "b");
        Make(root + "/src/album/c.jpg", "c");
        QDir().mkpath(root + "/dest");
        const QStringList before = Tree(root);
        // The item's own tree is kept apart, to compare with the copy in dest in the PartlyMoved
        // case.
        const QStringList item_before = Tree(root + "/src/" + item);
        Inject(faults);

        const Result r = MoveItem(root + "/src/" + item, root + "/dest");
        QCOMPARE(r.outcome, outcome);
        if (outcome == Outcome::PartlyMoved) {
            QCOMPARE(Tree(root + "/dest/" + item), item_before);
            QVERIFY(QFileInfo::exists(root + "/src/" + item));
        } else {
            QCOMPARE(Tree(root), before);
        }
    }

    void trash()
    {
        QTemporaryDir tmp;
        Make(tmp.path() + "/a.jpg", "first");
        Make(tmp.path() + "/dir/in.txt", "in");
        const Result first = TrashItem(tmp.path() + "/a.jpg");
        QCOMPARE(first.outcome, Outcome::Done);
        // The Trash is GenericDataLocation/Trash, with the items under its files folder.
        const QString files = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + "/Trash/files";
        QCOMPARE(QFileInfo(first.path).absolutePath(), files);

        // A second item of the same name goes in beside the first, and the
        // user's item is never renamed where it stands.
        Make(tmp.path() + "/a.jpg", "second");
        const Result second = TrashItem(tmp.path() + "/a.jpg");
        QCOMPARE(second.outcome, Outcome::Done);
        // The second a.jpg gets another name inside the Trash.
        QVERIFY(second.path != first.path);
        QCOMPARE(TrashItem(tmp.path() + "/dir").outcome, Outcome::Done);
        QCOMPARE(Tree(tmp.path()), QStringList());
        // Each line loses everything before its first '=' or '/', which is the name the Trash
        // chose: "a.jpg=first" becomes "=first" and "dir/in.txt=in" becomes "/in.txt=in".
        QStringList inTrash = Tree(files).replaceInStrings(QRegularExpression("^[^=/]*"), "");
        inTrash.sort();
        QCOMPARE(inTrash, (QStringList{"/", "/in.txt=in", "=first", "=second"}));
        // a.jpg is already trashed, so a third try finds nothing.
        QCOMPARE(TrashItem(tmp.path() + "/a.jpg").outcome, Outcome::Missing);
    }

    // With no Trash folder to be had, the item stays where it was, and
    // nothing is left anywhere else (the working folder included).
    void trashRefused()
    {
        QTemporaryDir tmp, work;
        Make(tmp.path() + "/a.jpg", "keep");
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + "/Trash";
        QDir(trash).removeRecursively();
        // A plain file where the Trash folder belongs leaves nowhere to put the item.
        Make(trash, "not a folder");
        const QString was = QDir::currentPath();
        // The current folder is switched to an empty one during the call, so anything made by a
        // relative path shows up in work's tree.
        QDir::setCurrent(work.path());
        const Result r = TrashItem(tmp.path() + "/a.jpg");
        QDir::setCurrent(was);
        // The blocking file is removed before the checks, so a failing QCOMPARE, which returns at
        // once, does not leave it for later tests.
        QFile::remove(trash);
        QCOMPARE(r.outcome, Outcome::Refused);
        QCOMPARE(Tree(tmp.path()), QStringList{"a.jpg=keep"});
        QCOMPARE(Tree(work.path()), QStringList());

        // With the Trash unblocked again, the hook fails the Trash step itself, and the item still
        // stays.
        Inject({{Step::Trash, EIO}});
        QCOMPARE(TrashItem(tmp.path() + "/a.jpg").outcome, Outcome::Refused);
        QCOMPARE(Tree(tmp.path()), QStringList{"a.jpg=keep"});
    }

    // A fresh home has no ~/.local/share yet: the Trash is made all the same.
    void trashInFreshHome()
    {
        QTemporaryDir tmp;
        Make(tmp.path() + "/a.jpg", "a");
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // This removes the parent of the data folder, so TrashItem has to make the whole chain of
        // folders.
        QVERIFY(QDir(QFileInfo(data).absolutePath()).removeRecursively());
        const Result r = TrashItem(tmp.path() + "/a.jpg");
        QCOMPARE(r.outcome, Outcome::Done);
        QCOMPARE(QFileInfo(r.path).absolutePath(), data + "/Trash/files");
        QCOMPARE(Tree(tmp.path()), QStringList());
    }

    void newFolder_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Outcome>("outcome");
        // parent is appended to the temporary path, and "" means the temporary folder itself.
        QTest::newRow("made") << "" << "Holiday" << Outcome::Done;
        // Unlike rename, where empty and blank count as InvalidName, making a folder reports them
        // as Incomplete.
        QTest::newRow("empty") << "" << "" << Outcome::Incomplete;
        QTest::newRow("blank") << "" << " " << Outcome::Incomplete;
        QTest::newRow("up") << "" << ".." << Outcome::InvalidName;
        QTest::newRow("slash") << "" << "a/b" << Outcome::InvalidName;
        QTest::newRow("taken") << "" << "photo.jpg" << Outcome::NameTaken;
        QTest::newRow("taken by a dead link") << "" << "gone.jpg" << Outcome::NameTaken;
        QTest::newRow("no parent") << "/nothere" << "x" << Outcome::Missing;
        // A file given as the parent counts as Missing, like a parent that does not exist.
        QTest::newRow("parent is a file") << "/photo.jpg" << "x" << Outcome::Missing;
        QTest::newRow("refused") << "" << kLong << Outcome::Refused;
    }
    void newFolder()
    {
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(Outcome, outcome);
        QTemporaryDir tmp;
        Fixture(tmp.path());
        QStringList expected = Tree(tmp.path());
        if (outcome == Outcome::Done) {
            // For Done, the new folder appears as its own "name/" line.
            expected << name + "/";
            expected.sort();
        }
        const Result r = MakeFolder(tmp.path() + parent, name);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(Tree(tmp.path()), expected);
        if (outcome == Outcome::Done)
            QCOMPARE(r.path, tmp.path() + "/" + name);
    }

    void mayChange()
    {
        QTemporaryDir tmp;
        Make(tmp.path() + "/a.jpg", "a");
        // Image and folder items may change and a volume may not, for the same path. A WriteCheck
        // failing with EROFS then turns the image down.
        QVERIFY(MayChange("image", tmp.path() + "/a.jpg"));
        QVERIFY(MayChange("folder", tmp.path()));
        QVERIFY(!MayChange("volume", tmp.path()));
        SetFaultHook([](Step step, const QString&) { return step == Step::WriteCheck ? EROFS : 0; });
        QVERIFY(!MayChange("image", tmp.path() + "/a.jpg"));
    }

    // The place a path takes when the app renamed or moved an item: the
    // item itself and what a moved folder holds follow; a neighbour whose
    // name only begins like it stays.
    void movedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("moved");
        QTest::newRow("the item") << "/m/photo.jpg" << "/m/beach.jpg";
        QTest::newRow("inside the folder") << "/m/Album/a/x.jpg" << "/m/Trip/a/x.jpg";
        QTest::newRow("a name that begins alike") << "/m/Album2/x.jpg" << "/m/Album2/x.jpg";
        QTest::newRow("another item") << "/m/song.mp3" << "/m/song.mp3";
        QTest::newRow("nothing shown") << "" << "";
    }
    void movedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, moved);
        // Rows that mention Album rename the folder /m/Album to /m/Trip, and the others rename
        // /m/photo.jpg to /m/beach.jpg. "/m/Album2/x.jpg" keeps its path because Album2 is another
        // name, not a folder inside Album.
        const QString from = path.contains("Album") ? "/m/Album" : "/m/photo.jpg";
        const QString to = path.contains("Album") ? "/m/Trip" : "/m/beach.jpg";
        // Only strings are compared, so no files are needed.
        QCOMPARE(MovedPath(path, from, to), moved);
    }

    void alertTexts_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("message");
        // Done has no alert, and its message is empty.
        QTest::newRow("done") << Command::Rename << Outcome::Done << "";
        QTest::newRow("missing") << Command::Move << Outcome::Missing
                                 << "Varolune is having trouble opening this selection.";
        QTest::newRow("read-only move") << Command::Move << Outcome::ReadOnly
                                        << "You cannot rename/move Volumes or Read-only Files.";
        QTest::newRow("read-only delete") << Command::Trash << Outcome::ReadOnly
                                          << "You cannot delete Volumes or Read-only Files.";
        QTest::newRow("read-only folder") << Command::NewFolder << Outcome::ReadOnly
                                          << "New Folders cannot be added to read-only locations.";
        // Incomplete gets different texts: the invalid-name text for Rename, and the
        // incomplete-fields text for NewFolder.
        QTest::newRow("blank rename") << Command::Rename << Outcome::Incomplete
                                      << "That filename is invalid or contains illegal characters.";
        QTest::newRow("blank folder") << Command::NewFolder << Outcome::Incomplete
                                      << "One or more required fields are incomplete.";
        QTest::newRow("taken") << Command::NewFolder << Outcome::NameTaken
                               << "That filename is already taken by an item in that location.";
        QTest::newRow("folder refused") << Command::NewFolder << Outcome::Refused
                                        << "A new folder could not be created.";
        QTest::newRow("trash refused") << Command::Trash << Outcome::Refused
                                       << "The selected item could not be moved to the Trash.";
    }
    void alertTexts()
    {
        QFETCH(Command, command);
        QFETCH(Outcome, outcome);
        QFETCH(QString, message);
        const AlertText text = AlertFor(command, outcome);
        QCOMPARE(text.message, message);
        // An explanation is present exactly when a message is.
        QCOMPARE(text.explanation.isEmpty(), message.isEmpty());
    }
};

VARO_TEST_GUILESS_MAIN(TestFileCommands)
#include "test_filecommands.moc"
