// Alerts belong to the window they are about: shown over it, and holding it
// while they are up, whatever other window goes meanwhile. The real boxes
// are answered through their buttons from the shown-alert hook.
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include "platform/alerts.h"
#include "platform/dialogowner.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace {
using Show = std::function<void(QWidget* owner)>;

// Every kind of alert, shown over `owner` (nullptr: the form without one).
Show ShowKind(const QString& kind)
{
    return [kind](QWidget* owner) {
        if (kind == QLatin1String("caution"))
            owner ? Platform::ShowCaution(owner, "m", "e") : Platform::ShowCaution("m", "e");
        else if (kind == QLatin1String("choice"))
            owner ? Platform::ShowChoice(owner, "m", "e", "Delete", "Cancel")
                  : Platform::ShowChoice("m", "e", "Delete", "Cancel");
        else if (kind == QLatin1String("save question"))
            owner ? Platform::ShowSaveQuestion(owner, "m", "e", "Save As...", "Don't Save")
                  : Platform::ShowSaveQuestion("m", "e", "Save As...", "Don't Save");
        else
            owner ? Platform::ShowMessage(owner, "m") : Platform::ShowMessage("m");
    };
}

// A window that deletes itself once closed, as the document windows do.
QWidget* DocumentWindow()
{
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}
} // namespace

class TestAlerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Platform::SetAlertShownHook({});
        Platform::SetAlertHook({});
    }

    void alertBelongsToTheWindowGiven_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("caution") << "caution";
        QTest::newRow("choice") << "choice";
        QTest::newRow("save question") << "save question";
        QTest::newRow("message") << "message";
    }
    // Over the window given, from any widget of it; never over the active
    // window when none is given.
    void alertBelongsToTheWindowGiven()
    {
        QFETCH(QString, kind);
        QWidget about;
        auto* inside = new QWidget(&about);
        QWidget active;
        about.show();
        active.show();
        QApplication::setActiveWindow(&active);
        TestUtils::AlertRecorder alerts;
        ShowKind(kind)(inside);
        ShowKind(kind)(nullptr);
        QCOMPARE(alerts.alerts.size(), 2);
        QCOMPARE(alerts.alerts.at(0).owner.data(), &about);
        QVERIFY(alerts.alerts.at(1).owner.isNull());

        // The real box too.
        QList<QWidget*> parents;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            parents << box->parentWidget();
            box->buttons().constFirst()->click();
        });
        Platform::SetAlertHook({});
        ShowKind(kind)(inside);
        ShowKind(kind)(nullptr);
        QCOMPARE(parents, (QList<QWidget*>{&about, nullptr}));
    }

    // A window closed while its own alert is up (a close that ends by
    // itself, from a worker's result) goes once the alert is answered; the
    // answer is the one given.
    void windowClosedUnderItsOwnAlertGoesAfterIt()
    {
        QPointer<QWidget> w = DocumentWindow();
        bool aliveAfterClose = false;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            w->close();
            QTimer::singleShot(50, box, [&, box] {
                aliveAfterClose = !w.isNull() && Platform::HasDialogUp(w);
                box->buttons().constFirst()->click();
            });
        });
        QCOMPARE(Platform::ShowChoice(w, "m", "e", "Delete", "Cancel"), 1);
        QVERIFY(aliveAfterClose);
        QTRY_VERIFY(w.isNull());
    }

    // Work put off until a window's dialogs have ended runs then, once; at
    // once when none is up.
    void workAfterTheDialogsRunsOnceTheyEnd()
    {
        QScopedPointer<QWidget> w(new QWidget);
        w->show();
        int ran = 0;
        Platform::AfterDialogs(w.data(), [&] { ++ran; });
        QCOMPARE(ran, 1);
        int ranUnderBox = -1;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            Platform::AfterDialogs(w.data(), [&] { ++ran; });
            QTimer::singleShot(50, box, [&, box] {
                ranUnderBox = ran;
                box->buttons().constFirst()->click();
            });
        });
        Platform::ShowCaution(w.data(), "m", "e");
        QCOMPARE(ranUnderBox, 1);
        QTRY_COMPARE(ran, 2);
        QTest::qWait(20);
        QCOMPARE(ran, 2);
    }

    // Another window, active under the box, that closes and goes while the
    // box is up leaves the box and its answer alone.
    void anotherWindowGoingLeavesTheAlert()
    {
        QWidget owner;
        owner.show();
        QPointer<QWidget> other = DocumentWindow();
        QApplication::setActiveWindow(other);
        bool boxOutlivedOther = false;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            QPointer<QMessageBox> held(box);
            other->close();
            QTimer::singleShot(50, box, [&, held] {
                boxOutlivedOther = other.isNull() && !held.isNull();
                for (QAbstractButton* button : held ? held->buttons() : QList<QAbstractButton*>()) {
                    if (button->text() == QLatin1String("Don't Save"))
                        button->click();
                }
            });
        });
        QCOMPARE(Platform::ShowSaveQuestion(&owner, "m", "e", "Save As...", "Don't Save"), 2);
        QVERIFY(boxOutlivedOther);
    }

    // A failure reported after the test that caused it has ended finds no
    // one to answer it: the test process logs it and goes on, whatever kind
    // of alert it is.
    void anAlertNobodyAnswersIsLoggedNotLeftOnScreen_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"caution", "choice", "save question", "message"})
            QTest::newRow(kind) << kind;
    }

    void anAlertNobodyAnswersIsLoggedNotLeftOnScreen()
    {
        QFETCH(QString, kind);
        QWidget owner;
        owner.show();
        bool leftOnScreen = false;
        QTimer::singleShot(0, &owner, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                leftOnScreen = true;
                box->close();
            }
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^An alert nobody answers: m"));
        ShowKind(kind)(&owner);
        QVERIFY(!leftOnScreen);
    }
};

VARO_TEST_MAIN(TestAlerts)
#include "test_alerts.moc"
