// Quit and the desktop session's end with image effects windows open: each
// modified window asks first, a window may go under another's question,
// and Quit comes while a close's save still waits.
#include "heldmedium.h"
#include "testutils/testmain.h"
#include "quitdriver.h"
#include "imgeffectswinfixture.h"

#include "app/quitcommand.h"
#include "app/varoapp.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/picturework.h"
#include "testutils/alertrecorder.h"
#include "platform/filesizesignal.h"
#include "ui/controls/radslider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <optional>

using namespace EffectsWinTest;

class TestImgEffectsWinQuit : public ImgEffectsWinFixture {
    Q_OBJECT

private Q_SLOTS:
    void quitAsksEachModifiedWindowFirst()
    {
        QPointer<ImgEffectsWin> a = Open();
        QPointer<ImgEffectsWin> b = Open();
        QPointer<ImgEffectsWin> clean = Open();
        QWidget main;
        for (QWidget* w : {static_cast<QWidget*>(a.data()), static_cast<QWidget*>(b.data()),
                           static_cast<QWidget*>(clean.data()), &main})
            w->show();
        Add(a.data(), "IEAddEffInvert");
        Add(b.data(), "IEAddEffBlur");

        // Cancel in the first question ends the quit: everything stays.
        {
            TestUtils::AlertRecorder alerts(2);
            QVERIFY(!VaroGlobals::CloseWindowsThatAsk());
            QCOMPARE(alerts.alerts.size(), 1);
        }
        QVERIFY(a && a->isVisible());
        QVERIFY(b && b->isVisible());
        QVERIFY(main.isVisible());

        // "Don't Save" in each: both modified windows ask, the clean one does not.
        {
            TestUtils::AlertRecorder alerts(1);
            VaroGlobals::QuitCommand();
            QCOMPARE(alerts.alerts.size(), 2);
        }
        QTRY_VERIFY(a.isNull() && b.isNull() && clean.isNull());
        QVERIFY(!main.isVisible());
    }

    // The desktop session's end asks each modified window's question as
    // Quit does and waits for the save chosen there; a window that stays
    // open (Cancel, or a save that failed) cancels the end. The program
    // itself runs on: the session ends it.
    void sessionEndAsksTheModifiedWindows_data()
    {
        QTest::addColumn<int>("answer");   // 0 Save As..., 1 Don't Save, 2 Cancel
        QTest::addColumn<bool>("refused"); // the save's folder is a file
        QTest::addColumn<bool>("ends");
        QTest::newRow("save as, saved") << 0 << false << true;
        QTest::newRow("save as, the folder refused") << 0 << true << false;
        QTest::newRow("don't save") << 1 << false << true;
        QTest::newRow("cancel") << 2 << false << false;
    }
    void sessionEndAsksTheModifiedWindows()
    {
        QFETCH(int, answer);
        QFETCH(bool, refused);
        QFETCH(bool, ends);
        const QString target = refused ? m_photo + QStringLiteral("/session.png")
                                       : m_dir.filePath(QStringLiteral("session.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = Open();
        QPointer<ImgEffectsWin> clean = Open();
        QWidget main;
        for (QWidget* shown : {static_cast<QWidget*>(w.data()), static_cast<QWidget*>(clean.data()), &main})
            shown->show();
        Add(w.data(), "IEAddEffInvert");
        const QList<ChainStep> steps = w->Chain()->Steps(0);
        TestUtils::AlertRecorder alerts(answer);
        QCOMPARE(VaroGlobals::AskBeforeSessionEnds(), ends);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        PictureSaver::SetChooseHook({});
        QCOMPARE(alerts.alerts.size(), refused ? 2 : 1);
        // Nothing is closed but what was asked, and nothing quits.
        QVERIFY(clean && clean->isVisible());
        QVERIFY(main.isVisible());
        QVERIFY(!Platform::QuitRequested());
        QCOMPARE(w.isNull(), ends);
        if (answer == 0 && !refused)
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(Photo(), steps).last().convertToFormat(QImage::Format_RGB32));
        if (!ends) {
            QVERIFY(w->isVisible() && w->isWindowModified());
            for (const Platform::AlertRecord& alert : std::as_const(alerts.alerts))
                QCOMPARE(alert.owner.data(), static_cast<QWidget*>(w.data()));
            delete w;
        }
        delete clean;
    }

    // A window that goes by itself while another window's close question is
    // up: its close's save ends, or its picture is refused. The question is
    // its own window's, over it; it stays up through the other's going and
    // is answered after it, and its window's chain is saved or kept as the
    // answer says. The alerts are the real boxes, answered by their buttons.
    void windowGoesUnderAnothersQuestion_data()
    {
        QTest::addColumn<QString>("closeBy");   // what asks A's question: "quit", "close box"
        QTest::addColumn<bool>("refused");      // B's picture refused, else B's close save ends
        QTest::newRow("quit, the other's save ends") << "quit" << false;
        QTest::newRow("close box, the other's save ends") << "close box" << false;
        QTest::newRow("close box, the other's picture refused") << "close box" << true;
    }
    void windowGoesUnderAnothersQuestion()
    {
        QFETCH(QString, closeBy);
        QFETCH(bool, refused);
        const QString sourceB = m_dir.filePath(refused ? QStringLiteral("b-damaged.png") : QStringLiteral("b-source.png"));
        if (refused) {
            QFile damaged(sourceB);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(PngOf(Photo()).left(60));
        } else {
            QVERIFY(Photo({64, 48}).save(sourceB));
        }
        const QString targetA = m_dir.filePath(QStringLiteral("a-saved.png"));
        const QString targetB = m_dir.filePath(QStringLiteral("b-saved.png"));
        QFile::remove(targetA);
        QFile::remove(targetB);
        PictureSaver::SetChooseHook([&](const QString& suggested) {
            return suggested.contains(QLatin1String("b-source")) ? targetB : targetA;
        });
        QPointer<ImgEffectsWin> a = Open();
        a->show();
        Add(a.data(), "IEAddEffInvert");
        const QList<ChainStep> stepsA = a->Chain()->Steps(0);
        QWidget main;
        main.show();

        // B's work waits for the held workers until A's question is up.
        std::optional<TestUtils::HeldMedium> held;
        const auto click = [](QMessageBox* box, const QString& caption) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == caption)
                    return button->click();
            }
            QFAIL(qPrintable(QStringLiteral("no button ") + caption));
        };
        const QString question = QStringLiteral("Do you want to save this picture before closing?");
        const QString answerA = refused ? QStringLiteral("Cancel") : QStringLiteral("Save As...");
        QPointer<ImgEffectsWin> b;
        bool bAsked = refused;
        QPointer<QMessageBox> questionA;
        bool questionOverA = false;
        bool bGoneUnderQuestion = false;
        QStringList shown;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            shown << box->text();
            if (box->text() == question && !bAsked) {
                bAsked = true;
                click(box, QStringLiteral("Save As..."));
            } else if (box->text() == question) {
                questionA = box;
                questionOverA = box->parentWidget() == a.data();
                // A answers once B has gone, or after a while when it never does.
                const auto answer = [&, box] {
                    bGoneUnderQuestion = b.isNull() && !questionA.isNull();
                    if (questionA)
                        click(box, answerA);
                };
                connect(b.data(), &QObject::destroyed, box, [answer] { QTimer::singleShot(0, answer); });
                QTimer::singleShot(20000, box, answer);
                held.reset();
            } else {
                click(box, QStringLiteral("OK"));
            }
        });
        if (refused) {
            held.emplace(sourceB);
            b = new ImgEffectsWin;
            b->OpenPicture(sourceB);
            b->show();
            QVERIFY(b->Busy());
        } else {
            b = Open(sourceB);
            b->show();
            Add(b.data(), "IEAddEffInvert");
            held.emplace(sourceB);
            // B's close box, "Save As...": B saves and waits. Quit comes
            // to A first: A was opened first.
            QVERIFY(!TestUtils::CloseBox(b));
            QVERIFY(b && b->Busy());
        }
        QApplication::setActiveWindow(b);
        if (closeBy == QLatin1String("quit"))
            VaroGlobals::QuitCommand();
        else
            QVERIFY(!TestUtils::CloseBox(a));
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(b.isNull(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!a || !a->Busy(), 20000);
        QTRY_VERIFY(questionA.isNull());
        Platform::SetAlertShownHook({});
        PictureSaver::SetChooseHook({});
        QVERIFY(questionOverA);
        QVERIFY(bGoneUnderQuestion);
        if (refused) {
            QVERIFY(shown.contains(QStringLiteral("Unable to open Image Effects.")));
            QVERIFY(a && a->isVisible() && a->isWindowModified());
            QCOMPARE(a->Chain()->Steps(0).size(), stepsA.size());
            QVERIFY(!QFile::exists(targetA));
            delete a;
            return;
        }
        QVERIFY(QFile::exists(targetB));
        QTRY_VERIFY_WITH_TIMEOUT(a.isNull(), 20000);
        QCOMPARE(QImage(targetA).convertToFormat(QImage::Format_RGB32),
                 Expected(Photo(), stepsA).last().convertToFormat(QImage::Format_RGB32));
        if (closeBy == QLatin1String("quit"))
            QTRY_VERIFY(!main.isVisible());
    }

    // "Save As..." in the close question, then Quit while the save waits
    // for a render or while its file is written: the window stays until the
    // save is done, then the program ends with the file saved. A save that
    // fails gives its alert and ends the Quit there: the window stays open
    // with its work, and the program runs on. The question may itself come
    // from Quit, which then goes on by itself once the window has saved;
    // Ctrl+Q again meanwhile changes nothing.
    void quitWhileTheCloseSaveWaits_data()
    {
        QTest::addColumn<QString>("closeBy");   // "close box" (then Quit), "quit"
        QTest::addColumn<QString>("waitsOn");   // "render", "writing"
        QTest::addColumn<bool>("refused");
        QTest::newRow("close box, a render, saved") << "close box" << "render" << false;
        QTest::newRow("close box, a render, the folder refused") << "close box" << "render" << true;
        QTest::newRow("close box, the writing, saved") << "close box" << "writing" << false;
        QTest::newRow("close box, the writing, the disk full") << "close box" << "writing" << true;
        QTest::newRow("quit, a render, saved") << "quit" << "render" << false;
        QTest::newRow("quit, the writing, the disk full") << "quit" << "writing" << true;
        QTest::newRow("quit, a render, the folder refused") << "quit" << "render" << true;
    }
    void quitWhileTheCloseSaveWaits()
    {
        QFETCH(QString, closeBy);
        QFETCH(QString, waitsOn);
        QFETCH(bool, refused);
        const bool render = waitsOn == QLatin1String("render");
        const QImage source = render ? Photo({1600, 1200}) : Noise({2400, 1800});
        const QString file = m_dir.filePath(QStringLiteral("quit-source.png"));
        QVERIFY(source.save(file));
        QString target = m_dir.filePath(QStringLiteral("quit-saved.png"));
        QFile::remove(target);
        // A folder that is a file refuses the save at once.
        if (refused && render)
            target = m_photo + QStringLiteral("/quit-saved.png");
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = Open(file);
        TestUtils::QuitMainWindow main;
        main.show();
        w->show();
        if (render) {
            Add(w.data(), "IEAddEffTwirl");
            Add(w.data(), "IEAddEffWave");
            w->listUsed->SelectRow(0);
        } else {
            Add(w.data(), "IEAddEffInvert");
        }
        QList<ChainStep> steps = w->Chain()->Steps(0);
        // Ctrl+Q comes as soon as the question is answered, next in the
        // program's queue: after the close box, or a second time after the
        // Quit that asked it.
        const bool quitFirst = closeBy == QLatin1String("quit");
        bool quitAsked = false;
        bool waitingAtQuit = false;
        QElapsedTimer sinceQuit;
        QList<Platform::AlertRecord> alerts;
        // Once the failure is said, the program goes on running: the window
        // is looked at a while later, and the test then ends the loop.
        bool keptAfterFailure = false;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() > 1) {
                QTimer::singleShot(500, qApp, [&] {
                    keptAfterFailure = w && w->isVisible() && w->isWindowModified() && main.isVisible()
                        && !Platform::QuitRequested();
                    Platform::RequestQuit(0);
                });
                return 0;  // OK
            }
            // A value changed while the question is up: its render runs
            // when "Save As..." is answered.
            if (render) {
                w->slidTwirl->setValue(200);
                steps = w->Chain()->Steps(0);
            }
            QMetaObject::invokeMethod(qApp, [&] {
                quitAsked = true;
                waitingAtQuit = w && w->isVisible()
                                && (render ? w->Rendering() : w->lblStatus->text() == QLatin1String("Saving..."));
                if (!quitFirst)
                    sinceQuit.start();
                VaroGlobals::QuitCommand();
            }, Qt::QueuedConnection);
            return 0;  // "Save As..."
        });
        // A disk that fills while the file is written.
        std::optional<WriteLimit> limit;
        if (refused && !render) {
            Platform::IgnoreFileSizeSignal();
            limit.emplace(6 << 20);
        }
        TestUtils::RunProgramLoop([&] {
            if (quitFirst) {
                sinceQuit.start();
                VaroGlobals::QuitCommand();
            } else {
                TestUtils::CloseBox(w);
            }
        });
        Platform::SetAlertHook({});
        limit.reset();
        const qint64 endedAfter = sinceQuit.elapsed();
        QVERIFY(quitAsked);
        QVERIFY(waitingAtQuit);
        QCOMPARE(alerts.size(), refused ? 2 : 1);
        QCOMPARE(alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        if (refused) {
            QCOMPARE(alerts.at(1).message, QStringLiteral("The picture could not be saved."));
            QVERIFY(!QFile::exists(target));
            QVERIFY(keptAfterFailure);
            QCOMPARE(w->Chain()->Final().convertToFormat(QImage::Format_RGB32),
                     Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
            delete w;
            return;
        }
        // Well under a second of work is left at Quit: the render or the
        // writing. Quit ends when it is done, not at the end of its
        // patience, however busy the machine.
        QVERIFY2(endedAfter < VaroApp::QuitSavePatienceMs * 2 / 3, qPrintable(QString::number(endedAfter)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        QVERIFY(!main.isVisible());
        {
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
        }
    }
};

VARO_TEST_MAIN(TestImgEffectsWinQuit)
#include "test_imgeffectswin_quit.moc"
