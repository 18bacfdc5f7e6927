// Closing an image effects window: during a render, while its picture
// opens, with its question up while a step renders or a save waits, and the
// question's answers; the pictures it lets go of go elsewhere.
#include "testutils/testmain.h"
#include "testutils/trackedpicture.h"
#include "testutils/hugephoto.h"
#include "quitdriver.h"
#include "imgeffectswinfixture.h"

#include "app/quitcommand.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/picturework.h"
#include "testutils/alertrecorder.h"
#include "ui/controls/radslider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

using namespace EffectsWinTest;

class TestImgEffectsWinClose : public ImgEffectsWinFixture {
    Q_OBJECT

private Q_SLOTS:
    void closingDuringARenderWaitsForIt()
    {
        TestUtils::AlertRecorder alerts(1);  // "Don't Save"
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        w->IEAddEffEmboss()->trigger();
        QVERIFY(w->Rendering());
        QVERIFY(w->close());
        QCOMPARE(alerts.alerts.size(), 1);
        QTRY_VERIFY(w.isNull());
    }

    // Closing lets go of the window's pictures off the window's thread,
    // whether the chain is idle (the preview showing the source) or still
    // renders from it; a render is given up, not waited for.
    void closingFreesPicturesElsewhere_data()
    {
        QTest::addColumn<bool>("rendering");
        QTest::newRow("idle, the source shown") << false;
        QTest::newRow("rendering from the source") << true;
    }
    void closingFreesPicturesElsewhere()
    {
        QFETCH(bool, rendering);
        TestUtils::AlertRecorder alerts(1);  // "Don't Save"
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        if (rendering)
            Add(w.data(), "IEAddEffTwirl");
        w->Chain()->SetPicture(0, TestUtils::TrackedPicture({1500, 1500}));
        w->ReRenderFromRowOn(0);
        QCOMPARE(w->Rendering(), rendering);
        if (!rendering)
            QCOMPARE(w->PreviewPicture().size(), QSize(1500, 1500));
        QVERIFY(w->close());
        QTRY_VERIFY(w.isNull());
        QTRY_VERIFY(TestUtils::g_pictureFreedOn.load());
        QVERIFY(TestUtils::g_pictureFreedOn.load() != QThread::currentThread());
        QCOMPARE(alerts.alerts.size(), rendering ? 1 : 0);
    }

    // Closing, or Quit, while the picture is still being opened gives the
    // open up at once: the decode stops, and nothing of it comes back.
    void closingGivesUpAnOpeningPicture_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("close box") << false;
        QTest::newRow("quit") << true;
    }
    void closingGivesUpAnOpeningPicture()
    {
        QFETCH(bool, quit);
        const QString huge = m_dir.filePath(QStringLiteral("huge.jpg"));
        if (!QFile::exists(huge))
            VARO_WRITE_HUGE_PHOTO(huge);
        QVERIFY(PictureWork::WaitForDone(20000));
        TestUtils::AlertRecorder alerts;
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(huge);
        w->show();
        QVERIFY(w->Busy());
        QElapsedTimer closing;
        closing.start();
        if (quit)
            VaroGlobals::QuitCommand();
        else
            QVERIFY(w->close());
        // Opening this photo takes seconds; the close returns at once.
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QTRY_VERIFY(w.isNull());
        // Once the work has ended, anything it could still send has been
        // sent: nothing comes. It ends soon after the cancel (the decoder's
        // own tests see that), but on a loaded machine that can still take
        // seconds, so the wait is as long as a whole decode could take.
        QVERIFY(PictureWork::WaitForDone(60000));
        QTest::qWait(50);
        QVERIFY(alerts.alerts.isEmpty());
    }

    // "Save As..." in the close question while a step renders (a paste that
    // landed or a value changed during the question) waits for the render
    // and saves the chain's final picture; no effect is said to have failed.
    void closeQuestionSaveAsWaitsForTheRender()
    {
        const QImage source = Photo({400, 300});
        const QString file = m_dir.filePath(QStringLiteral("render-at-close.png"));
        QVERIFY(source.save(file));
        const QString target = m_dir.filePath(QStringLiteral("saved-at-close.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = Open(file);
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffWave");
        Add(w.data(), "IEAddEffBlur");
        w->listUsed->SelectRow(0);
        QList<Platform::AlertRecord> alerts;
        bool renderingWhenAnswered = false;
        QList<ChainStep> steps;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() == 1) {
                w->slidTwirl->setValue(200);
                steps = w->Chain()->Steps(0);
                renderingWhenAnswered = w->Rendering();
            }
            return 0;  // "Save As..."
        });
        // The window stays until the render and the save are done.
        QVERIFY(!TestUtils::CloseBox(w));
        QVERIFY(renderingWhenAnswered);
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w.isNull());
        Platform::SetAlertHook({});
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        QCOMPARE(steps.at(0).Value(2), 200);
        QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                 Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
    }

    // The question stays up while a render ends (its loop runs the
    // program's events, as the real question's does): it is asked once,
    // and its answer alone decides; "Save As..." saves once, after it.
    void closeQuestionOutlivesTheRender_data()
    {
        QTest::addColumn<int>("answer");   // 0 Save As..., 2 Cancel
        QTest::newRow("save as") << 0;
        QTest::newRow("cancel") << 2;
    }
    void closeQuestionOutlivesTheRender()
    {
        QFETCH(int, answer);
        const bool save = answer == 0;
        const QImage source = Photo({400, 300});
        const QString file = m_dir.filePath(QStringLiteral("render-under-question.png"));
        QVERIFY(source.save(file));
        const QString target = m_dir.filePath(QStringLiteral("saved-after-question.png"));
        QFile::remove(target);
        int asked = 0;
        PictureSaver::SetChooseHook([&](const QString&) {
            ++asked;
            return target;
        });
        QPointer<ImgEffectsWin> w = Open(file);
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffWave");
        w->listUsed->SelectRow(0);
        QList<Platform::AlertRecord> alerts;
        QList<ChainStep> steps;
        bool renderEnded = false;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() == 1) {
                w->slidTwirl->setValue(200);
                steps = w->Chain()->Steps(0);
                renderEnded = QTest::qWaitFor([&] { return !w || !w->Rendering(); }, 20000);
            }
            return answer;
        });
        QVERIFY(!TestUtils::CloseBox(w));
        if (save)
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 20000);
        // Settle: no second question, no second save.
        QTest::qWait(200);
        Platform::SetAlertHook({});
        PictureSaver::SetChooseHook({});
        QVERIFY(renderEnded);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(asked, save ? 1 : 0);
        QCOMPARE(w.isNull(), save);
        if (save) {
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
        } else {
            QVERIFY(w->isVisible());
            QVERIFY(!QFile::exists(target));
            delete w;
        }
    }

    // Save Final As pressed while a reorder waits on its timer: the save
    // waits for the render, and the window may be closed (or the program
    // quit) meanwhile. The save then wants nothing of the window any more;
    // the close question alone decides what is saved.
    void closedWhileASaveWaits_data()
    {
        QTest::addColumn<QString>("closeBy");   // "", "close box", "quit"
        QTest::addColumn<int>("answer");        // 0 Save As..., 1 Don't Save
        QTest::addColumn<bool>("saved");
        QTest::newRow("not closed: saved after the render") << "" << 0 << true;
        QTest::newRow("close box, don't save") << "close box" << 1 << false;
        QTest::newRow("close box, save as") << "close box" << 0 << true;
        QTest::newRow("quit, don't save") << "quit" << 1 << false;
        QTest::newRow("quit, save as") << "quit" << 0 << true;
    }
    void closedWhileASaveWaits()
    {
        QFETCH(QString, closeBy);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        const QString target = m_dir.filePath(QStringLiteral("waited.png"));
        QFile::remove(target);
        int asked = 0;
        PictureSaver::SetChooseHook([&](const QString&) {
            ++asked;
            return target;
        });
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffWave");
        Add(w.data(), "IEAddEffBlur");
        Add(w.data(), "IEAddEffInvert");
        DragRow(w.data(), 3, 0);
        QVERIFY(w->timerReorder->isActive());
        const QList<ChainStep> reordered = w->Chain()->Steps(0);

        // The close comes with the first rendered row, while the save waits
        // for the last.
        TestUtils::AlertRecorder alerts(answer);
        QMetaObject::Connection closing = connect(w.data(), &ImgEffectsWin::stepRendered, this, [&] {
            disconnect(closing);
            if (closeBy == QLatin1String("close box"))
                w->close();
            else if (closeBy == QLatin1String("quit"))
                VaroGlobals::QuitCommand();
        });
        w->FileSaveFinalAs()->trigger();
        if (closeBy.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(asked == 1 && !w->Busy(), 20000);
            QVERIFY(alerts.alerts.isEmpty());
            QVERIFY(!w->isWindowModified());
            delete w;
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 20000);
            QCOMPARE(alerts.alerts.size(), 1);
            QCOMPARE(alerts.alerts.at(0).message,
                     QStringLiteral("Do you want to save this picture before closing?"));
            // Settle: nothing of the save may follow the closed window.
            QTest::qWait(100);
            QCOMPARE(asked, saved ? 1 : 0);
        }
        QCOMPARE(QFile::exists(target), saved);
        if (saved)
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(Photo(), reordered).last().convertToFormat(QImage::Format_RGB32));
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");        // 0 Save As..., 1 Don't Save, 2 Cancel
        QTest::addColumn<bool>("chooseFile");   // the save dialog gives a file
        QTest::addColumn<bool>("closes");
        QTest::newRow("save as, saved") << 0 << true << true;
        QTest::newRow("save as, dialog cancelled") << 0 << false << false;
        QTest::newRow("don't save") << 1 << false << true;
        QTest::newRow("cancel") << 2 << false << false;
    }
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, closes);
        const QString target = m_dir.filePath(QStringLiteral("closing.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return chooseFile ? target : QString(); });
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        Add(w.data(), "IEAddEffInvert");
        TestUtils::AlertRecorder alerts(answer);
        // "Save As..." closes once the picture is written, on a worker; the
        // other answers decide at once.
        QCOMPARE(TestUtils::CloseBox(w), closes && answer != 0);
        QTRY_VERIFY(!w || !w->Busy());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        QCOMPARE(alerts.alerts.at(0).explanation, QStringLiteral("If you don't save, your changes will be lost."));
        QCOMPARE(alerts.alerts.at(0).buttons, (QStringList{"Save As...", "Don't Save", "Cancel"}));
        QCOMPARE(QFile::exists(target), chooseFile);
        if (closes) {
            QTRY_VERIFY(w.isNull());
        } else {
            QVERIFY(w->isVisible());
            QVERIFY(w->isWindowModified());
            delete w;
        }
    }

    void unmodifiedWindowClosesWithoutAsking()
    {
        TestUtils::AlertRecorder alerts;
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        QVERIFY(w->close());
        QVERIFY(alerts.alerts.isEmpty());
    }
};

VARO_TEST_MAIN(TestImgEffectsWinClose)
#include "test_imgeffectswin_close.moc"
