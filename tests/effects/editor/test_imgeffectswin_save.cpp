// Saving from the image effects window: the name suggested, the type chosen
// in the dialog, the final and the selected picture, and a save the disk
// refuses.
#include "testutils/testmain.h"
#include "imgeffectswinfixture.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "media/view/mediadialogs.h"
#include "testutils/alertrecorder.h"
#include "platform/filesizesignal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QTimer>
#include <csignal>
#include <functional>

using namespace EffectsWinTest;

// Each test opens a window through the fixture's Open, adds effects with Add, and stands in for
// the user through the PictureSaver and MediaDialogs hooks or by driving the real file dialog.
class TestImgEffectsWinSave : public ImgEffectsWinFixture {
    Q_OBJECT

private Q_SLOTS:
    // The suggested name goes to the dialog as one name; Return saves under it.
    void suggestedNameWithQuotesIsOneName()
    {
        const QString suggested = m_dir.filePath(QStringLiteral("it's \"quoted\" & \u0442\u0435\u0441\u0442 effects.png"));
        bool answered = false;
        // ChooseTarget runs the dialog in its own modal loop and does not return until the dialog
        // closes, so this timer callback re-arms itself every 20 ms until that dialog is the
        // active modal widget, and then answers it from inside that loop.
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(20, answer);
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // QVERIFY and QCOMPARE return on failure, so they sit in a lambda of their own: a
            // failed check still reaches the Return below, the dialog closes, and the modal loop
            // cannot hang the test.
            [&] { QVERIFY(edit); QCOMPARE(edit->text(), QFileInfo(suggested).fileName()); }();
            // When the name field is not found, Return goes to the dialog itself, which still
            // closes it.
            QTest::keyClick(edit ? static_cast<QWidget*>(edit) : dialog, Qt::Key_Return);
            answered = true;
        };
        QTimer::singleShot(20, answer);
        // Returning with no edit means the name the dialog shows must come back unchanged, quotes,
        // ampersand and non-Latin letters included.
        const QString chosen = PictureSaver::ChooseTarget(nullptr, suggested).path;
        QVERIFY(answered);
        QCOMPARE(chosen, suggested);
    }

    // The type chosen in the save dialog decides what a name without the
    // suffix of a type is written as; an existing file of the name actually
    // written is asked about first.
    void saveDialogChosenTypeIsWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existing");  // a file there before, or none
        QTest::addColumn<int>("answer");        // to the replace question: 0 Yes, 1 No
        QTest::addColumn<QString>("written");   // none: nothing written
        QTest::addColumn<QByteArray>("format");
        // "mypic" has no suffix, so the JPEG filter's suffix is added, giving mypic.jpeg; in
        // "v1.final", ".final" names no type, so ".jpeg" is added after it as well.
        QTest::newRow("no suffix") << "mypic" << "" << 0 << "mypic.jpeg" << QByteArray("jpeg");
        QTest::newRow("suffix of no type") << "v1.final" << "" << 0 << "v1.final.jpeg" << QByteArray("jpeg");
        // A typed suffix that names a type wins over the chosen filter: pic.bmp is written as BMP.
        QTest::newRow("suffix of a type wins") << "pic.bmp" << "" << 0 << "pic.bmp" << QByteArray("bmp");
        // The file already there is v2.final.jpeg, the name after the suffix is added, so the
        // replace question must name it and not the typed v2.final.
        QTest::newRow("name written exists, replaced")
            << "v2.final" << "v2.final.jpeg" << 0 << "v2.final.jpeg" << QByteArray("jpeg");
        QTest::newRow("name written exists, kept") << "v3.final" << "v3.final.jpeg" << 1 << "" << QByteArray();
    }
    void saveDialogChosenTypeIsWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QString, existing);
        QFETCH(int, answer);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        // Each row gets a fresh folder, so the entry list below holds only this row's files.
        QTemporaryDir dir;
        QByteArray before;
        if (!existing.isEmpty()) {
            QImage old(8, 8, QImage::Format_RGB32);
            old.fill(Qt::red);
            // Only the bytes of this file are compared later, so writing PNG data under a .jpeg
            // name does no harm.
            QVERIFY(old.save(dir.filePath(existing), "PNG"));
            QFile f(dir.filePath(existing));
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");

        // The user picks JPEG, types the name and presses Return.
        bool answered = false;
        std::function<void()> answerDialog = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(20, answerDialog);
                return;
            }
            // The filter is picked before the name is typed, so the dialog sees the chosen type
            // when Return is pressed.
            dialog->selectNameFilter(QStringLiteral("JPEG (*.jpeg)"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            [&] { QVERIFY(edit); }();
            edit->setText(dir.filePath(typed));
            QTest::keyClick(edit, Qt::Key_Return);
            answered = true;
        };
        QTimer::singleShot(20, answerDialog);
        QStringList asked;
        // The hook records which file was asked about and answers Yes only for answer 0.
        MediaDialogs::SetReplaceHook([&](const QString& path) {
            asked << QFileInfo(path).fileName();
            return answer == 0;
        });
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        MediaDialogs::SetReplaceHook({});
        QVERIFY(answered);
        QCOMPARE(asked, existing.isEmpty() ? QStringList() : QStringList{existing});
        // Only the file named is there: nothing under the typed name.
        QStringList files = existing.isEmpty() ? QStringList() : QStringList{existing};
        if (!written.isEmpty() && !files.contains(written))
            files << written;
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
        if (written.isEmpty()) {
            QFile f(dir.filePath(existing));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            // A declined replace writes nothing and leaves the window marked as modified.
            QVERIFY(w->isWindowModified());
            return;
        }
        QImageReader reader(dir.filePath(written));
        QCOMPARE(reader.format(), format);
        // JPEG loses detail, so only the format and the size are checked against the final
        // picture, not its pixels.
        QCOMPARE(reader.size(), w->Chain()->Final().size());
        QVERIFY(!w->isWindowModified());
    }

    void savesFinalAndSelected()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");
        Add(w.data(), "IEAddEffGray");
        Add(w.data(), "IEAddEffSharp");
        // The first step is selected before the first save, so Save Final As is shown to write the
        // whole chain's end whatever row is selected.
        w->listUsed->SelectRow(0);
        QVERIFY(w->isWindowModified());

        QString chosen;
        PictureSaver::SetChooseHook([&](const QString& suggested) {
            // The check runs in its own lambda so that a failure still lets the hook return a
            // path.
            [&] { QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("photo effects.png")); }();
            return chosen;
        });
        chosen = m_dir.filePath(QStringLiteral("final.png"));
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        // The PNG may load in another pixel format, so it is converted to the final picture's
        // format before the comparison.
        QCOMPARE(QImage(chosen).convertToFormat(w->Chain()->Final().format()), w->Chain()->Final());
        QVERIFY(!w->isWindowModified());

        // Choosing another row marks the window as modified again, although the chain is
        // unchanged.
        w->listUsed->SelectRow(1);
        QVERIFY(w->isWindowModified());
        chosen = m_dir.filePath(QStringLiteral("selected.png"));
        w->FileSaveCurrentAs()->trigger();
        WaitForRender(w.data());
        // The selected row 1 is compared with Picture(2).
        QCOMPARE(QImage(chosen).convertToFormat(w->Chain()->Picture(2).format()), w->Chain()->Picture(2));
        QVERIFY(!w->isWindowModified());

        // Cancelling the choice leaves the mark.
        w->listUsed->SelectRow(0);
        // An empty path from the hook acts as a cancelled dialog: nothing is written.
        chosen.clear();
        w->FileSaveFinalAs()->trigger();
        QVERIFY(w->isWindowModified());
    }

    void refusedSaveIsReportedAndOldFileStays()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");
        const QString target = m_dir.filePath(QStringLiteral("old.png"));
        QImage old(8, 8, QImage::Format_RGB32);
        old.fill(Qt::red);
        QVERIFY(old.save(target));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old file's bytes are kept to prove that the failed save leaves them as they were.
        const QByteArray before = f.readAll();
        f.close();

        TestUtils::AlertRecorder alerts;
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        {
            // The program's start-up, not the test, keeps the limit's signal
            // from ending it.
            std::signal(SIGXFSZ, SIG_DFL);
            Platform::IgnoreFileSizeSignal();
            // The 64-byte limit lasts only for this block; the new picture is larger than that, so
            // the write fails with a size error instead of a signal.
            WriteLimit limit(64);
            w->FileSaveFinalAs()->trigger();
            WaitForRender(w.data());
        }
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The picture could not be saved."));
        // The reason and the file, as the user reads them.
        QCOMPARE(alerts.alerts.at(0).explanation,
                 QStringLiteral("The file would be larger than this system allows (old.png)"));
        QVERIFY(w->isWindowModified());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old file is unchanged, so a failed write must not have cut short or replaced the
        // target.
        QCOMPARE(f.readAll(), before);
    }
};

VARO_TEST_MAIN(TestImgEffectsWinSave)
#include "test_imgeffectswin_save.moc"
