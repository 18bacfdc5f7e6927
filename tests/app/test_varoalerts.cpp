/*
 * Checks the two alert helpers through a recorder that captures each alert raised while it lives.
 * A warning beeps once and records one Caution alert with a single button. A choice beeps once,
 * records a Choice alert whose buttons depend on its kind, and returns a number picked by which
 * button the recorder presses.
 */
#include "app/varoalerts.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

class TestVaroAlerts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void warningBeepsOnceAndShowsCaution()
    {
        TestUtils::AlertRecorder recorder;
        // The beep count is read first, so the check of one more beep holds whatever earlier tests
        // beeped.
        const int beeps = Platform::BeepCount();
        VaroGlobals::AlertWarning("Headline", QString());
        QCOMPARE(Platform::BeepCount(), beeps + 1);
        QCOMPARE(recorder.alerts.size(), 1);
        const Platform::AlertRecord& alert = recorder.alerts[0];
        QCOMPARE(alert.kind, Platform::AlertRecord::Caution);
        QCOMPARE(alert.message, QString("Headline"));
        QCOMPARE(alert.explanation, QString());
        QCOMPARE(alert.buttons.size(), 1);
    }

    void choice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("pressed"); // index into buttons, -1 for none
        QTest::addColumn<int>("result");
        const QStringList del{"Delete", "Cancel"};
        const QStringList clear{"Clear Cache", "Cancel"};
        // Pressing the first button returns 1 and the second returns 2; kinds 1 and 2 differ only
        // in the labels of the action button.
        QTest::newRow("delete pressed") << 1 << del << 0 << 1;
        QTest::newRow("delete cancelled") << 1 << del << 1 << 2;
        QTest::newRow("clear cache pressed") << 2 << clear << 0 << 1;
        QTest::newRow("clear cache cancelled") << 2 << clear << 1 << 2;
        // With no button pressed the choice returns 0.
        QTest::newRow("dialog closed otherwise") << 1 << del << -1 << 0;
        // Kinds 0 and 3 give a lone "OK" button, and pressing it still returns 1.
        QTest::newRow("kind 0 action alone") << 0 << QStringList{"OK"} << 0 << 1;
        QTest::newRow("kind 3 action alone") << 3 << QStringList{"OK"} << 0 << 1;
    }
    void choice()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        QFETCH(int, pressed);
        QFETCH(int, result);
        // The recorder presses the button at `pressed` when the choice is shown.
        TestUtils::AlertRecorder recorder(pressed);
        const int beeps = Platform::BeepCount();
        QCOMPARE(VaroGlobals::AlertChoice("Delete it?", "It goes to the Trash.", kind), result);
        QCOMPARE(Platform::BeepCount(), beeps + 1);
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].kind, Platform::AlertRecord::Choice);
        QCOMPARE(recorder.alerts[0].buttons, buttons);
        QCOMPARE(recorder.alerts[0].message, QString("Delete it?"));
        QCOMPARE(recorder.alerts[0].explanation, QString("It goes to the Trash."));
    }
};

VARO_TEST_MAIN(TestVaroAlerts)
#include "test_varoalerts.moc"
