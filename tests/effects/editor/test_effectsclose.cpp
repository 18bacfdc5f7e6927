// Every way an effects window or the program ends, met in every state the
// window's close can be in: the close box, Quit, Quit going on after another
// window's save, the desktop session's end and SIGTERM, against a window
// with no change, modified, with its question up, saving, rendering, with
// its save dialog open, and while another window's question is up. The
// program runs as it does (its main window, its loop, real question boxes
// answered through their buttons), and each case says which windows stay,
// what is saved, and whether the program ends and how soon.
#include "heldmedium.h"
#include "testutils/heldqtpool.h"
#include "testutils/testmain.h"

#include "app/closeowner.h"
#include "app/quitcommand.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/picturework.h"
#include "effects/routines/rowbands.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"
#include "platform/dialogowner.h"
#include "platform/quit.h"
#include "ui/controls/radslider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {
const QString kQuestion = QStringLiteral("Do you want to save this picture before closing?");
// A question held up while the end arrives is answered this long after it.
constexpr int kHeldAnswerMs = 700;
// A case whose program keeps running is looked at this long after the end
// arrived, then ended by the test.
constexpr int kLookAfterMs = 2500;

QImage Photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5 % 256, y * 7 % 256, (x * y) % 256));
    return image;
}

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;
void KeepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    g_previousHandler(type, context, text);
}

void Click(QMessageBox* box, const QString& caption)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == caption || (caption == "OK" && box->buttons().size() == 1)) {
            button->click();
            return;
        }
    }
}
} // namespace

class TestEffectsClose : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    ImgEffectsWin* OpenWindow(const QString& name, QSize size = {64, 48})
    {
        const QString file = m_dir.filePath(name + ".png");
        Photo(size).save(file);
        auto* w = new ImgEffectsWin;
        w->OpenPicture(file);
        w->show();
        return w;
    }

    static bool Modify(ImgEffectsWin* w, const char* item = "IEAddEffInvert")
    {
        if (!QTest::qWaitFor([w] { return !w->Busy(); }, 20000))
            return false;
        w->MenuItem(QString::fromLatin1(item))->trigger();
        return QTest::qWaitFor([w] { return !w->Busy(); }, 20000) && w->isWindowModified();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(App());
        App()->setQuitOnLastWindowClosed(false);
        App()->QuitOnEndSignals();
        g_previousHandler = qInstallMessageHandler(KeepWarnings);
    }

    void everyEndInEveryState_data()
    {
        QTest::addColumn<QString>("end");    // box, quit, quit after save, session, SIGTERM
        QTest::addColumn<QString>("state");  // of window W
        QTest::addColumn<QString>("answer"); // W's answer to its question
        QTest::addColumn<bool>("ends");      // the program ends
        QTest::addColumn<bool>("stays");     // W stays open
        QTest::addColumn<bool>("saved");     // W's picture is written
        QTest::addColumn<int>("asked");      // questions shown over W
        QTest::addColumn<int>("session");    // the session's end may go on: 1, is cancelled: 0

        const QString no = "Don't Save", cancel = "Cancel", saveAs = "Save As...";
        struct Row { const char* end; const char* state; QString answer; bool ends, stays, saved; int asked, session; };
        const Row rows[] = {
            {"box", "no change", no, false, false, false, 0, -1},
            {"box", "modified", no, false, false, false, 1, -1},
            {"box", "modified", cancel, false, true, false, 1, -1},
            {"box", "question up", no, false, false, false, 1, -1},
            {"box", "saving", no, false, false, true, 0, -1},
            {"box", "rendering", no, false, false, false, 1, -1},
            {"box", "save dialog open", no, false, false, true, 0, -1},
            {"box", "another's question up", no, false, false, false, 1, -1},
            {"quit", "no change", no, true, false, false, 0, -1},
            {"quit", "modified", no, true, false, false, 1, -1},
            {"quit", "modified", saveAs, true, false, true, 1, -1},
            {"quit", "modified", cancel, false, true, false, 1, -1},
            {"quit", "question up", no, true, false, false, 1, -1},
            {"quit", "question up", cancel, false, true, false, 1, -1},
            {"quit", "saving", no, true, false, true, 0, -1},
            {"quit", "rendering", no, true, false, false, 1, -1},
            {"quit", "save dialog open", no, true, false, true, 0, -1},
            {"quit", "another's question up", no, true, false, false, 1, -1},
            {"quit after save", "no change", no, true, false, false, 0, -1},
            {"quit after save", "modified", no, true, false, false, 1, -1},
            {"quit after save", "question up", saveAs, true, false, true, 1, -1},
            {"quit after save", "question up", cancel, false, true, false, 1, -1},
            {"quit after save", "saving", no, true, false, true, 0, -1},
            {"quit after save", "rendering", no, true, false, false, 1, -1},
            {"quit after save", "save dialog open", no, true, false, true, 0, -1},
            {"quit after save", "another's question up", no, true, false, false, 1, -1},
            {"session", "no change", no, false, true, false, 0, 1},
            {"session", "modified", no, false, false, false, 1, 1},
            {"session", "modified", cancel, false, true, false, 1, 0},
            {"session", "question up", no, false, false, false, 1, 1},
            {"session", "question up", cancel, false, true, false, 1, 0},
            {"session", "saving", no, false, false, true, 0, 1},
            {"session", "rendering", no, false, false, false, 1, 1},
            // The dialog's loop is under the session's ask: the end is
            // cancelled, and the file chosen is written.
            {"session", "save dialog open", no, false, true, true, 0, 0},
            {"session", "another's question up", no, false, false, false, 1, 1},
            {"SIGTERM", "no change", no, true, false, false, 0, -1},
            {"SIGTERM", "modified", no, true, false, false, 0, -1},
            {"SIGTERM", "question up", no, true, false, false, 1, -1},
            {"SIGTERM", "saving", no, true, false, false, 0, -1},
            {"SIGTERM", "rendering", no, true, false, false, 0, -1},
            {"SIGTERM", "save dialog open", no, true, false, false, 0, -1},
            {"SIGTERM", "another's question up", no, true, false, false, 0, -1},
        };
        for (const Row& r : rows) {
            const QString name = QStringLiteral("%1, %2, %3").arg(r.end, r.state, r.answer);
            QTest::newRow(qPrintable(name)) << r.end << r.state << r.answer << r.ends << r.stays << r.saved
                                            << r.asked << r.session;
        }
    }
    void everyEndInEveryState()
    {
        QFETCH(QString, end);
        QFETCH(QString, state);
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        QFETCH(bool, stays);
        QFETCH(bool, saved);
        QFETCH(int, asked);
        QFETCH(int, session);

        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        const QString prefs = VaroGlobals::PrefsFolderItem(VaroGlobals::PrefsFileName);
        const QString targetW = m_dir.filePath("w-saved.png");
        const QString targetO = m_dir.filePath("o-saved.png");
        QFile::remove(targetW);
        QFile::remove(targetO);
        g_warnings.clear();

        // O saves under Quit; Q's question is up; W is the window looked at.
        // Quit meets them in this order.
        const bool afterSave = end == "quit after save";
        QPointer<ImgEffectsWin> o = afterSave ? OpenWindow("o") : nullptr;
        QPointer<ImgEffectsWin> q = state == "another's question up" ? OpenWindow("q") : nullptr;
        QPointer<ImgEffectsWin> w = OpenWindow("w", state == "rendering" ? QSize(800, 600) : QSize(64, 48));
        for (ImgEffectsWin* each : {o.data(), q.data()})
            QVERIFY(!each || Modify(each));
        if (state != "no change")
            QVERIFY(Modify(w, state == "rendering" ? "IEAddEffTwirl" : "IEAddEffInvert"));

        QElapsedTimer sinceEnd;
        std::optional<TestUtils::HeldMedium> heldWrites;
        std::optional<TestUtils::HeldQtPool> heldRenders;
        bool dialogMode = state == "save dialog open";
        int sessionAnswer = -1;
        int askedOverW = 0;
        bool lookedAfter = false;
        bool stayedAtLook = false;
        bool savedAtEnd = false;

        std::function<void()> arrive = [&] {
            sinceEnd.start();
            // What the window waits for ends a moment after the end arrived;
            // a signal does not wait for it.
            if (end != "SIGTERM") {
                QTimer::singleShot(300, qApp, [&] {
                    heldWrites.reset();
                    heldRenders.reset();
                });
            }
            if (end == "box")
                w->windowHandle()->close();
            else if (end == "quit")
                VaroGlobals::QuitCommand();
            else if (afterSave)
                heldWrites.reset();
            else if (end == "session")
                sessionAnswer = VaroGlobals::AskBeforeSessionEnds() ? 1 : 0;
            else
                ::kill(::getpid(), SIGTERM);
        };
        const auto arriveSoon = [&] { QTimer::singleShot(0, qApp, arrive); };

        PictureSaver::SetChooseHook([&](const QString& suggested) {
            const bool isW = suggested.contains("/w effects");
            if (isW && dialogMode) {
                // The save dialog of "Save Final As...": its own loop, owned
                // by W; the end arrives while it is open; its file is chosen
                // a while later, unless the program's end closed it.
                dialogMode = false;
                const Platform::DialogOwnerScope owned(w);
                QEventLoop dialog;
                QTimer::singleShot(kHeldAnswerMs, &dialog, [&dialog] { dialog.exit(7); });
                arriveSoon();
                return dialog.exec() == 7 ? targetW : QString();
            }
            return isW ? targetW : targetO;
        });

        // The questions are real boxes, answered through their buttons.
        bool heldQuestionSeen = false;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            if (box->text() != kQuestion)
                return Click(box, "OK");
            QWidget* over = box->parentWidget();
            if (over == w.data())
                ++askedOverW;
            if (over == o.data())
                return Click(box, "Save As...");
            const bool held = !heldQuestionSeen
                && ((state == "question up" && over == w.data()) || (state == "another's question up" && over == q.data()));
            if (!held)
                return Click(box, over == w.data() ? answer : QStringLiteral("Don't Save"));
            heldQuestionSeen = true;
            const QPointer<QMessageBox> guard(box);
            const QString reply = over == w.data() ? answer : QStringLiteral("Don't Save");
            QTimer::singleShot(kHeldAnswerMs, box, [guard, reply] {
                if (guard)
                    Click(guard, reply);
            });
            arriveSoon();
        });

        if (afterSave) {
            // O's close box, "Save As...", its writing held; Quit waits for it.
            heldWrites.emplace(targetO);
            Platform::SetAlertHook([](const Platform::AlertRecord&) { return 0; });
            o->windowHandle()->close();
            Platform::SetAlertHook({});
            QVERIFY(o && o->CloseOwnerOf()->CloseState() == CloseOwner::State::Saving);
            VaroGlobals::QuitCommand();
            QVERIFY(VaroGlobals::QuitUnderWay());
        }
        if (state == "saving") {
            if (!heldWrites)
                heldWrites.emplace(targetO);
            w->_FileSaveFinalAs_Action();
            QVERIFY(w->Busy());
        } else if (state == "rendering") {
            // The effects' own band threads, never Qt's pool: the window
            // paints with that one and would wait for it.
            heldRenders.emplace(&RowBands::Pool());
            w->slidTwirl->setValue(w->slidTwirl->value() == 200 ? 100 : 200);
            QVERIFY(w->Rendering());
        }
        QFile::remove(prefs);

        QTimer::singleShot(0, qApp, [&] {
            if (state == "question up")
                w->windowHandle()->close();
            else if (state == "another's question up")
                q->windowHandle()->close();
            else if (state == "save dialog open")
                w->_FileSaveFinalAs_Action();
            else
                arrive();
        });
        QTimer look;
        look.setSingleShot(true);
        connect(&look, &QTimer::timeout, qApp, [&] {
            lookedAfter = true;
            stayedAtLook = w && w->isVisible() && w->CloseOwnerOf()->CloseState() == CloseOwner::State::Open;
            savedAtEnd = QFile::exists(targetW);
            VaroGlobals::EndWithoutQuestions();
        });
        QTimer startLook;
        connect(&startLook, &QTimer::timeout, qApp, [&] {
            if (sinceEnd.isValid()) {
                startLook.stop();
                look.start(kLookAfterMs);
            }
        });
        startLook.start(10);
        const int status = App()->exec();
        const qint64 endedAfter = sinceEnd.isValid() ? sinceEnd.elapsed() : -1;
        if (!lookedAfter)
            savedAtEnd = QFile::exists(targetW);
        const bool prefsWritten = QFile::exists(prefs);
        look.stop();
        startLook.stop();
        heldWrites.reset();
        heldRenders.reset();
        Platform::SetAlertShownHook({});
        PictureSaver::SetChooseHook({});
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto cleanUp = qScopeGuard([&] {
            for (ImgEffectsWin* each : {o.data(), q.data(), w.data()})
                delete each;
            Platform::ResetQuitRequest();
        });

        QCOMPARE(status, 0);
        QCOMPARE(!lookedAfter, ends);
        QCOMPARE(askedOverW, asked);
        QCOMPARE(savedAtEnd, saved);
        if (ends) {
            QVERIFY(prefsWritten);
            QVERIFY(!w || !w->isVisible());
            // A signal asks nobody, so it ends in a moment on an idle machine
            // (about 100 ms); what it must never do is wait for an answer,
            // which never comes. A busy machine may take a few seconds.
            const qint64 bound = end == "SIGTERM" ? 5000 : 10000;
            QVERIFY2(endedAfter >= 0 && endedAfter < bound, qPrintable(QString::number(endedAfter)));
        } else {
            QCOMPARE(stayedAtLook, stays);
        }
        if (session >= 0)
            QCOMPARE(sessionAnswer, session);
        // A picture being written when a signal ended the program is said
        // not to be saved.
        if (end == "SIGTERM" && state == "saving")
            QVERIFY(g_warnings.join('\n').contains("w-saved.png"));
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestEffectsClose)
#include "test_effectsclose.moc"
