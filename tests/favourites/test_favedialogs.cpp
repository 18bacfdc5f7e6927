// The name sheet (new folder, new category, a category's new name) and the
// favourite sheet, driven through their controls: what each Save writes,
// saves and reports, what each refusal leaves, and saves that fail.
#include "favesfixture.h"

#include "app/varoglobals.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "platform/filerefs.h"
#include "testutils/alertrecorder.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>

using namespace FavesFixture;

namespace {

// Unlike the page fixture, the headlines are kept as a list, so a test can compare them against a
// count or take the last one.
QStringList Headlines(const TestUtils::AlertRecorder& r)
{
    QStringList out;
    for (const auto& a : r.alerts)
        out << a.message;
    return out;
}

const QString kIncomplete = QStringLiteral("One or more required fields are incomplete.");
const QString kNotSaved = QStringLiteral("The selected Favorite could not be saved.");
const QString kCategoryNotSaved = QStringLiteral("The Category could not be saved.");

// The first of `targets` that keyboard focus reaches going on from `from`.
QWidget* NextOf(QWidget* from, const QList<QWidget*>& targets)
{
    // The walk follows the focus chain from the widget after from and stops when it wraps back to
    // from. It returns null when none of the targets is reached.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (targets.contains(w))
            return w;
    }
    return nullptr;
}

} // namespace

class TestFaveDialogs : public QObject {
    Q_OBJECT
    QString m_home;

    // Creates an empty file in the sandbox home and returns its path. The file closes when the
    // QFile goes out of scope.
    QString Touch(const QString& name)
    {
        const QString path = m_home + '/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    // A favourite dialog filled as the edit command fills it.
    void OpenForEdit(EditFaveWin& d, const QString& path)
    {
        // The order follows the edit command: favenode is set before PopulateMenu, so the menu can
        // show the node's current parent. SetTimeStamp is given the date text stored in the node.
        d.newfave = false;
        d.favenode = FavesDoc::Resolve(VaroGlobals::favesxml, path);
        QVERIFY(d.favenode);
        d.FaveNameField->setText(d.favenode.attribute("name").value());
        d.favekind = d.favenode.attribute("kind").value();
        d.favetype = d.favenode.attribute("type").value();
        // The stored location in kMixed is not a real file, so the source is replaced with one
        // that exists.
        d.favefile = Touch("edited.jpg");
        d.PopulateMenu();
        d.SetTimeStamp(d.favenode.child("date").text().get());
        d.show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = TestUtils::SandboxHome();
    }

    // Every test starts from kMixed, both in memory and in the file.
    void init() { Put(kMixed); }

    // ---- The name sheet -------------------------------------------------------

    void newFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Two blanks are accepted and one is refused. A 300-character name passes the dialog's own
        // checks, but the folder cannot be made, which is usually because it is longer than the
        // file system allows.
        QTest::addColumn<QString>("alert"); // empty: the folder is made
        QTest::newRow("made") << "Trips" << "";
        QTest::newRow("two blanks") << "  " << "";
        QTest::newRow("empty") << "" << kIncomplete;
        QTest::newRow("one blank") << " " << kIncomplete;
        QTest::newRow("slash") << "a/b" << "That filename is invalid or contains illegal characters.";
        QTest::newRow("dot dot") << ".." << "That filename is invalid or contains illegal characters.";
        QTest::newRow("a folder has it") << "old" << "That filename is already taken by an item in that location.";
        QTest::newRow("a file has it") << "file.txt" << "That filename is already taken by an item in that location.";
        QTest::newRow("refused") << QString(300, 'x') << "A new folder could not be created.";
    }
    void newFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, alert);
        // Each row gets its own temporary directory, already holding the folder "old" and the file
        // "file.txt".
        QTemporaryDir tmp;
        QDir(tmp.path()).mkdir("old");
        QFile(tmp.path() + "/file.txt").open(QIODevice::WriteOnly);
        TestUtils::AlertRecorder alerts;
        Messages messages;
        EditDirWin d;
        d.pntdir = tmp.path();
        d.Populate(1);
        d.show();
        QCOMPARE(d.windowTitle(), QString("Add New Folder"));
        QCOMPARE(d.DirLabel->text(), QString("New Folder Name"));
        d.DirNameField->setText(name);
        d.SaveBtn->click();
        if (alert.isEmpty()) {
            QCOMPARE(Headlines(alerts), QStringList());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(QFileInfo(tmp.path() + '/' + name).isDir());
            // Code 101 carries the new folder's full path.
            QCOMPARE(messages.Texts(), QStringList{"101: " + tmp.path() + '/' + name});
        } else {
            QCOMPARE(Headlines(alerts), QStringList{alert});
            QVERIFY(d.isVisible());
            QCOMPARE(d.DirNameField->text(), name);
            QVERIFY(messages.got.isEmpty());
            // On refusal the dialog stays open with the text unchanged, and no folder is made
            // beside "old".
            QCOMPARE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"old"});
        }
    }

    void newCategoryGoesLastAndIsSavedFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("new name") << "Trips";
        QTest::newRow("a name another category has") << "First";
        QTest::newRow("two blanks") << "  ";
    }
    void newCategoryGoesLastAndIsSavedFirst()
    {
        QFETCH(QString, name);
        Messages messages;
        // The file already holds the category when the window hears of it.
        QByteArray fileWhenSent;
        // This second receiver reads the file while the message is being delivered. FileText waits
        // for the save, so it captures what the save wrote before the window heard of it.
        struct Peek : QFDataReceiver {
            QByteArray* out;
            void QFDataReceive(int, const QVariantList&) override { *out = FileText(); }
        } peek;
        peek.out = &fileWhenSent;
        QFDataCaster::AddListener(&peek);
        EditDirWin d;
        d.Populate(3);
        d.show();
        QCOMPARE(d.windowTitle(), QString("Add Category"));
        QCOMPARE(d.DirLabel->text(), QString("New Category Name"));
        d.DirNameField->setText(name);
        d.SaveBtn->click();
        QFDataCaster::RemoveListener(&peek);
        // kMixed has two categories, so the new one is cat[3]. It goes after E as the root's last
        // child. Duplicate names and blank names are accepted.
        QCOMPARE(messages.Texts(), QStringList{"210: favorites/cat[3] | " + name});
        const pugi::xml_node last = VaroGlobals::favesxml.document_element().last_child();
        QCOMPARE(QString::fromUtf8(last.name()), QString("cat"));
        QCOMPARE(QString::fromUtf8(last.attribute("name").value()), name);
        QCOMPARE(d.catnode, last);
        QCOMPARE(fileWhenSent, Memory());
        QCOMPARE(FreshStart(), Memory());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void categoryNewName()
    {
        Messages messages;
        EditDirWin d;
        // Mode 4 fills the field and favecat from catnode's name attribute.
        d.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[2]");
        d.Populate(4);
        d.show();
        QCOMPARE(d.windowTitle(), QString("Edit Category"));
        QCOMPARE(d.DirLabel->text(), QString("Edit Category Name"));
        QCOMPARE(d.DirNameField->text(), QString("Second"));
        QCOMPARE(d.favecat, QString("Second"));
        // Unchanged text: saved and reported all the same.
        d.SaveBtn->click();
        // Saving unchanged text still sends code 211 with the name.
        QCOMPARE(messages.Texts(), QStringList{"211: Second"});
        EditDirWin again;
        again.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[2]");
        again.Populate(4);
        again.show();
        // Accents, an ampersand and angle brackets must survive escaping on the way into the file
        // and back.
        again.DirNameField->setText(QString::fromUtf8("Été & <co>"));
        again.SaveBtn->click();
        QCOMPARE(messages.Texts().last(), QString::fromUtf8("211: Été & <co>"));
        QCOMPARE(FreshStart(), Memory());
        // Renaming keeps the category's children: D still resolves as cat[2]/file[2].
        QVERIFY(FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[2]/file[2]"));
    }

    void cancelAndCtrlWChangeNothing_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Ctrl+W") << true;
    }
    void cancelAndCtrlWChangeNothing()
    {
        QFETCH(bool, byKey);
        Messages messages;
        const QByteArray before = Memory();
        // Both modes of the name sheet are tried, then the favourite sheet. Each is given changed
        // text before closing.
        for (int mode : {3, 4}) {
            EditDirWin d;
            d.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[1]");
            d.Populate(mode);
            d.show();
            d.activateWindow();
            // Ctrl+W needs the dialog to be the active window before the key is sent.
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.DirNameField->setText("Changed");
            if (byKey)
                QTest::keyClick(d.DirNameField, Qt::Key_W, Qt::ControlModifier);
            else
                d.CancelBtn->click();
            // Both ways close the dialog with Rejected.
            QVERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        EditFaveWin f;
        OpenForEdit(f, "favorites/file[1]");
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.FaveNameField->setText("Changed");
        if (byKey)
            QTest::keyClick(f.FaveNameField, Qt::Key_W, Qt::ControlModifier);
        else
            f.CancelBtn->click();
        QVERIFY(!f.isVisible());
        QVERIFY(messages.got.isEmpty());
        QCOMPARE(Memory(), before);
        QCOMPARE(FreshStart(), before);
    }

    // ---- The favourite sheet --------------------------------------------------

    void addsAtTheEndOfTheChosenParent_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        // Top-level additions send 209 and additions to a category send 200. The top level holds
        // A, B and E, so the new favourite is file[4]. First is empty in kMixed, so the favourite
        // becomes file[1] there. Second holds C and D, so it becomes file[3].
        QTest::newRow("main") << 0 << "favorites/file[4]" << 209;
        QTest::newRow("first category") << 1 << "favorites/cat[1]/file[1]" << 200;
        QTest::newRow("second category") << 2 << "favorites/cat[2]/file[3]" << 200;
    }
    void addsAtTheEndOfTheChosenParent()
    {
        QFETCH(int, row);
        QFETCH(QString, path);
        QFETCH(int, code);
        Messages messages;
        const QString file = Touch("sea.jpg");
        EditFaveWin d;
        d.newfave = true;
        d.FaveNameField->setText("sea.jpg");
        d.favefile = file;
        d.favekind = "image";
        d.favetype = "JPEG";
        d.ShowSource(file);
        d.PopulateMenu();
        d.SetTimeStamp("2024-03-31 12:34:56");
        d.show();
        // The menu offers Main plus kMixed's two categories, and opens on Main.
        QCOMPARE(d.CatMenu->count(), 3);
        QCOMPARE(d.CatMenu->currentIndex(), 0);
        QCOMPARE(d.CatMenu->itemText(0), QString("Main (Default)"));
        // The source is shown as ".../", the name of the folder holding the file, then the file
        // name.
        QCOMPARE(d.SourceField->text(), ".../" + QFileInfo(m_home).fileName() + "/sea.jpg");
        QCOMPARE(d.DatePlug->date(), QDate(2024, 3, 31));
        QCOMPARE(d.TimePlug->time().minute(), 34);
        d.CatMenu->setCurrentIndex(row);
        d.FaveNameField->setText(QString::fromUtf8("Sea \"Ø\" & <waves>"));
        d.SaveBtn->click();
        const QString ref = Platform::FileRefText(file);
        // The fields are the new path, name, kind, type, file reference, notes and date. Notes
        // that were never set are saved as ".".
        QCOMPARE(messages.Texts(), QStringList{QString::number(code) + ": " + path + QString::fromUtf8(
            " | Sea \"Ø\" & <waves> | image | JPEG | ") + ref + " | . | 2024-03-31 12:34:56"});
        const pugi::xml_node made = FavesDoc::Resolve(VaroGlobals::favesxml, path);
        QCOMPARE(made, d.favenode);
        // No next sibling means the favourite was appended at the end of its parent.
        QVERIFY(!made.next_sibling());
        QCOMPARE(QString(made.child("notes").text().get()), QString("."));
        QCOMPARE(d.NotesField->toPlainText(), QString("."));
        QCOMPARE(FreshStart(), Memory());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void editKeepsOrMovesTheElement_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("shownRow");
        QTest::addColumn<int>("chosenRow");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("newPath");
        // A favourite kept in place sends 201 with no path, so "201" is matched without the colon.
        // A move into a category sends 202, and a move to the top sends 203.
        QTest::newRow("same place, top") << "favorites/file[2]" << 0 << 0 << "201" << "favorites/file[2]";
        QTest::newRow("same place, category") << "favorites/cat[2]/file[1]" << 2 << 2 << "201"
                                              << "favorites/cat[2]/file[1]";
        // A moves to the end of Second, after C and D. C moving to the top lands after A, B and E
        // as file[4].
        QTest::newRow("into a category") << "favorites/file[1]" << 0 << 2 << "202: " << "favorites/cat[2]/file[3]";
        QTest::newRow("to the top level") << "favorites/cat[2]/file[1]" << 2 << 0 << "203: "
                                          << "favorites/file[4]";
    }
    void editKeepsOrMovesTheElement()
    {
        QFETCH(QString, path);
        QFETCH(int, shownRow);
        QFETCH(int, chosenRow);
        QFETCH(QString, message);
        QFETCH(QString, newPath);
        Messages messages;
        EditFaveWin d;
        OpenForEdit(d, path);
        QCOMPARE(d.CatMenu->currentIndex(), shownRow);
        d.CatMenu->setCurrentIndex(chosenRow);
        d.FaveNameField->setText("Renamed");
        // Notes of a single blank are expected back as ".".
        d.NotesField->setPlainText(" ");
        d.SaveBtn->click();
        QCOMPARE(messages.got.size(), 1);
        QVERIFY(messages.Texts().first().startsWith(message));
        // For 201 the whole message is checked, rebuilt from the dialog's own fields.
        if (message == "201")
            QCOMPARE(messages.Texts().first(),
                     "201: Renamed | " + d.favekind + " | " + d.favetype + " | "
                         + Platform::FileRefText(d.favefile) + " | . | " + d.favedate.toString("yyyy-MM-dd HH:mm:ss"));
        const pugi::xml_node node = FavesDoc::Resolve(VaroGlobals::favesxml, newPath);
        QCOMPARE(QString(node.attribute("name").value()), QString("Renamed"));
        QCOMPARE(QString(node.child("notes").text().get()), QString("."));
        QCOMPARE(FreshStart(), Memory());
    }

    void nameAndSourceChecks()
    {
        TestUtils::AlertRecorder alerts;
        Messages messages;
        const QByteArray before = Memory();
        EditFaveWin d;
        OpenForEdit(d, "favorites/file[1]");
        // A name of one blank is refused with kIncomplete, and the dialog stays open.
        d.FaveNameField->setText(" ");
        d.SaveBtn->click();
        QCOMPARE(Headlines(alerts), QStringList{kIncomplete});
        QVERIFY(d.isVisible());
        // A chosen file the program cannot show is refused; a picture is taken,
        // with its kind and label, and the name stays.
        const QString text = Touch("readme.xyz");
        const QString picture = Touch("new.png");
        // The hook stands in for the file chooser, so SourceBtn takes this path without showing a
        // dialog.
        EditFaveWin::SetChooseFileHook([&] { return text; });
        d.SourceBtn->click();
        QCOMPARE(Headlines(alerts).last(), QString("The selected file is not a supported file format."));
        // After a refused file, the previous source is kept.
        QVERIFY(d.favefile.endsWith("edited.jpg"));
        EditFaveWin::SetChooseFileHook([&] { return picture; });
        d.SourceBtn->click();
        // The hook is cleared so later tests do not inherit it.
        EditFaveWin::SetChooseFileHook({});
        QCOMPARE(d.favefile, picture);
        QCOMPARE(d.favekind, QString("image"));
        QCOMPARE(d.favetype, QString("PNG"));
        QVERIFY(d.SourceField->text().endsWith("/new.png"));
        // Taking a new file leaves the typed name as it was, and nothing is saved or sent.
        QCOMPARE(d.FaveNameField->text(), QString(" "));
        QCOMPARE(Memory(), before);
        QVERIFY(messages.got.isEmpty());
    }

    void aMissingSourceIsNotSaved()
    {
        TestUtils::AlertRecorder alerts;
        Messages messages;
        const QByteArray before = Memory();
        EditFaveWin d;
        OpenForEdit(d, "favorites/file[1]");
        // With no source, Save closes the dialog with kNotSaved and sends nothing. A blank name,
        // by contrast, keeps the dialog open.
        d.favefile.clear();
        d.ShowSourceMissing();
        QCOMPARE(d.SourceField->text(), QString("File Not Found. Relocate File."));
        // The missing source is shown in a reddish brown, RGB 153, 51, 0.
        QCOMPARE(d.SourceField->palette().color(QPalette::Text), QColor(153, 51, 0));
        d.SaveBtn->click();
        QCOMPARE(Headlines(alerts), QStringList{kNotSaved});
        QVERIFY(!d.isVisible());
        QVERIFY(messages.got.isEmpty());
        QCOMPARE(Memory(), before);
    }

    void dateAndTimeControls()
    {
        EditFaveWin d;
        OpenForEdit(d, "favorites/file[2]");
        // SetTimeStamp read kMixed's "2024-01-02 10:00:00" into favedate.
        QCOMPARE(d.favedate, QDateTime(QDate(2024, 1, 2), QTime(10, 0, 0)));
        // From the 31st of January to the 29th of February, whole.
        d.SetTimeStamp("2024-01-31 08:09:10");
        // The date moves whole from the 31st of January to the 29th of February, with no clamping
        // on the way. Setting the time afterwards leaves the seconds at zero.
        d.DatePlug->setDate(QDate(2024, 2, 29));
        d.TimePlug->setTime(QTime(23, 45));
        QCOMPARE(d.favedate, QDateTime(QDate(2024, 2, 29), QTime(23, 45, 0)));
        // A damaged date opens the dialog on the present moment.
        d.SetTimeStamp("yesterday-ish");
        // Text that does not parse falls back to the present moment, so the check allows 60
        // seconds of difference.
        QVERIFY(d.favedate.isValid());
        QVERIFY(qAbs(d.favedate.secsTo(QDateTime::currentDateTime())) < 60);
    }

    void aFailedSaveLeavesDocumentAndFile_data()
    {
        // Rows 0 and 1 use the favourite sheet and rows 2 and 3 the name sheet. Row 1 moves
        // Second's first favourite to the top level.
        QTest::addColumn<int>("which");
        QTest::newRow("new favourite") << 0;
        QTest::newRow("edited favourite, moved") << 1;
        QTest::newRow("new category") << 2;
        QTest::newRow("category's new name") << 3;
    }
    void aFailedSaveLeavesDocumentAndFile()
    {
        QFETCH(int, which);
        TestUtils::AlertRecorder alerts;
        Messages messages;
        const QByteArray before = Memory();
        const QByteArray fileBefore = FileText();
        {
            // While the limit object lives, the saves are expected to fail; the checks below
            // depend on that. Landed runs inside the block, so the save thread finishes under the
            // limit.
            TestUtils::FileSizeLimit limit(16);
            if (which <= 1) {
                EditFaveWin d;
                if (which == 0) {
                    d.newfave = true;
                    d.favefile = m_home;
                    d.favekind = "folder";
                    d.FaveNameField->setText("home");
                    d.PopulateMenu();
                    d.show();
                } else {
                    OpenForEdit(d, "favorites/cat[2]/file[1]");
                    d.CatMenu->setCurrentIndex(0);
                }
                d.SaveBtn->click();
                QVERIFY(!d.isVisible());
            } else {
                EditDirWin d;
                d.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[1]");
                // Row 2 adds a category in mode 3 and row 3 renames First in mode 4, both to
                // "Never".
                d.Populate(which == 2 ? 3 : 4);
                d.show();
                d.DirNameField->setText("Never");
                d.SaveBtn->click();
            }
            Landed();
        }
        // A failed favourite save closes the sheet with kNotSaved, and a failed category save
        // reports kCategoryNotSaved.
        QCOMPARE(Headlines(alerts), QStringList{which <= 1 ? kNotSaved : kCategoryNotSaved});
        // The list heard of the change while it was saved; the document is
        // put back once the save failed.
        QCOMPARE(messages.got.size(), 1);
        // Memory and the file must both match their state before the save.
        QCOMPARE(Memory(), before);
        QCOMPARE(FileText(), fileBefore);
    }

    // A category's change that would take the file past what the program
    // reads back is undone with an alert that says so, rather than one that
    // blames the folder; the file stays as it was.
    void aFileTooLargeToReadBackIsSaidSo_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("new category") << 3;
        QTest::newRow("category's new name") << 4;
    }
    void aFileTooLargeToReadBackIsSaidSo()
    {
        // 17 << 20 is 17,825,792 bytes of '>'. Each is written back as the four bytes of "&gt;",
        // about 71 MB in all, which is past the 64 MB named in the alert.
        QFETCH(int, mode);
        // Notes of ">", each written back as "&gt;": a file of 17 MB whose
        // text, once written again, would be four times that.
        const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites><cat name=\"Big\">"
                                "<file name=\"F\" kind=\"image\" type=\"JPEG\"><location>eA==</location><notes>"
            + QByteArray(17 << 20, '>') + "</notes><date>2024-01-01 10:00:00</date></file></cat></favorites>";
        // Pending saves land first, so none can overwrite the file written by hand below.
        Landed();
        QVERIFY(XmlFile::LoadText(VaroGlobals::favesxml, text));
        {
            QFile file(FavesPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }
        // The saver is handed the document just loaded, after the file was written directly.
        FavesFileSaver::Instance().Rebase(VaroGlobals::favesxml);
        TestUtils::AlertRecorder alerts;
        {
            EditDirWin d;
            d.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[1]");
            d.Populate(mode);
            d.show();
            d.DirNameField->setText("Other");
            d.SaveBtn->click();
            Landed();
        }
        QCOMPARE(Headlines(alerts), QStringList{kCategoryNotSaved});
        const QString explanation = alerts.alerts.value(0).explanation;
        // The explanation must name the size and must not mention writing to the folder.
        QVERIFY2(explanation.contains("larger than 64 MB") && !explanation.contains("can be written to"),
                 qPrintable(explanation));
        // The file is compared byte for byte with what was written, since FileNow does not wait
        // for saves.
        QCOMPARE(FileNow(), text);
        const pugi::xml_node root = VaroGlobals::favesxml.document_element();
        // The change is undone in memory: still one category, and it is "Big".
        QCOMPARE(FavesDoc::CountChildren(root, "cat"), 1);
        QCOMPARE(QString(root.first_child().attribute("name").value()), QString("Big"));
    }

    // Save comes before Cancel in both dialogs; the date field shows its
    // whole text.
    void tabOrderAndDateField()
    {
        EditFaveWin fave;
        fave.show();
        // From the last field, Save comes before Cancel, and Cancel comes before the focus wraps
        // back to the name field.
        QCOMPARE(NextOf(fave.TimePlug, {fave.SaveBtn, fave.CancelBtn}), fave.SaveBtn);
        QCOMPARE(NextOf(fave.SaveBtn, {fave.CancelBtn, fave.FaveNameField}), fave.CancelBtn);
        EditDirWin dir;
        dir.show();
        QCOMPARE(NextOf(dir.DirNameField, {dir.SaveBtn, dir.CancelBtn}), dir.SaveBtn);
        QCOMPARE(NextOf(dir.SaveBtn, {dir.CancelBtn, dir.DirNameField}), dir.CancelBtn);

        // A two-digit day and month late in the year is among the widest dates the field can show.
        fave.SetTimeStamp("2024-12-28 23:59:58");
        auto* field = fave.DatePlug->findChild<QLineEdit*>();
        QVERIFY(field);
        const QMargins margins = field->textMargins();
        // The 4 pixels allow for the frame and the cursor, beyond the text margins.
        const int room = field->width() - margins.left() - margins.right() - 4; // the frame and the cursor
        QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) <= room,
                 qPrintable(field->text() + " in " + QString::number(room)));
    }

    // Names and notes holding characters the file cannot hold: what the
    // dialogs save is read at the next start, and the list hears the names
    // the file holds.
    void controlCharactersSaveReadably()
    {
        // The escape character and the NUL cannot be held by the file. The expected message shows
        // them dropped, leaving "Photo[1m.jpg", and the form feed is dropped from "Plans".
        const QString esc = QString("Photo") + QChar(0x1B) + "[1m" + QChar(0) + ".jpg";
        const QString formFeed = QString("Plans") + QChar(0x0C);
        Messages messages;
        TestUtils::AlertRecorder alerts;
        EditDirWin dir;
        dir.Populate(3);
        dir.show();
        dir.DirNameField->setText(formFeed);
        dir.SaveBtn->click();
        EditFaveWin fave;
        fave.newfave = true;
        fave.favefile = Touch("photo.jpg");
        fave.favekind = "image";
        fave.favetype = "JPEG";
        fave.FaveNameField->setText(esc);
        // The NUL and U+FFFF are dropped from the notes, leaving "seen".
        fave.NotesField->setPlainText(QChar(0) + QString("seen") + QChar(0xFFFF));
        fave.PopulateMenu();
        fave.show();
        fave.SaveBtn->click();
        QVERIFY(alerts.alerts.isEmpty());
        QCOMPARE(FreshStart(), Memory());
        // The category is saved first, as cat[3] after kMixed's two, then the favourite as file[4]
        // after A, B and E.
        QCOMPARE(messages.Texts().value(0), QString("210: favorites/cat[3] | Plans"));
        QVERIFY2(messages.Texts().value(1).startsWith("209: favorites/file[4] | Photo[1m.jpg | image | JPEG | "),
                 qPrintable(messages.Texts().value(1)));
        QVERIFY(messages.Texts().value(1).contains(" | seen | "));
    }

    // A name is judged as the file will hold it: one made only of characters
    // the file cannot hold (or of those and one blank) is no name, in both
    // dialogs; a name that starts with U+FEFF is read back whole.
    void namesAsTheFileHoldsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a control character") << QString(QChar(0x01)) << true;
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << true;
        QTest::newRow("a control character and a blank") << QString(QChar(0x01)) + " " << true;
        QTest::newRow("U+FEFF first") << QString(QChar(0xFEFF)) + "Star" << false;
        QTest::newRow("U+FEFF alone") << QString(QChar(0xFEFF)) << false;
    }
    // Each name goes through renaming First in mode 4, adding a category in mode 3, and adding a
    // favourite.
    void namesAsTheFileHoldsThem()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        TestUtils::AlertRecorder alerts;
        Messages messages;
        const QByteArray before = Memory();
        for (int mode : {3, 4}) {
            EditDirWin d;
            d.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, "favorites/cat[1]");
            d.Populate(mode);
            d.show();
            d.DirNameField->setText(name);
            d.SaveBtn->click();
            QCOMPARE(d.isVisible(), refused);
        }
        EditFaveWin fave;
        fave.newfave = true;
        fave.favefile = Touch("star.jpg");
        fave.favekind = "image";
        fave.favetype = "JPEG";
        fave.FaveNameField->setText(name);
        fave.PopulateMenu();
        fave.show();
        fave.SaveBtn->click();
        QCOMPARE(fave.isVisible(), refused);
        if (refused) {
            // A refused name gives one kIncomplete for each of the three attempts, and changes
            // nothing.
            QCOMPARE(Headlines(alerts), QStringList(3, kIncomplete));
            QVERIFY(messages.got.isEmpty());
            QCOMPARE(Memory(), before);
            return;
        }
        QVERIFY(alerts.alerts.isEmpty());
        // An accepted name sends three messages, and the file is read back fresh, as at a start.
        QCOMPARE(messages.got.size(), 3);
        Landed();
        pugi::xml_document fresh;
        QVERIFY(XmlFile::Load(fresh, FavesPath()));
        // The top level lists A, First, B, Second and E, then the two additions. So index 1 is the
        // renamed First, the second to last entry is the new category, and the last is the new
        // favourite.
        const FavesDoc::Listing top = FavesDoc::ListLevel(fresh.document_element(), "favorites");
        QCOMPARE(top.entries.value(1).name, name); // the first category, renamed
        QCOMPARE(top.entries.value(top.entries.size() - 2).name, name); // the new category
        QCOMPARE(top.entries.last().name, name);                         // the new favourite
        // The third message is the favourite's. Its field 0 is the path and field 1 is the name.
        QCOMPARE(messages.got[2].second.value(1).toString(), name);
    }
};

VARO_TEST_MAIN(TestFaveDialogs)
#include "test_favedialogs.moc"
