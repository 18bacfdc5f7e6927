/*
 * Drives NewFolderDialog on a temporary folder that already holds a folder "old", by setting a
 * name in its field and calling Save directly. A name that works makes the folder, accepts the
 * dialog and reports the made path, with no alert. Any other name raises exactly one alert, caught
 * by AlertRecorder, while the dialog stays visible and no folder is added.
 */
#include "browser/commands/newfolderdialog.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QLineEdit>

class TestNewFolderDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alert"); // empty: the folder is made
        QTest::newRow("made") << "Trips" << "";
        QTest::newRow("empty") << "" << "One or more required fields are incomplete.";
        QTest::newRow("blank") << " " << "One or more required fields are incomplete.";
        QTest::newRow("slash") << "a/b" << "That filename is invalid or contains illegal characters.";
        QTest::newRow("up") << ".." << "That filename is invalid or contains illegal characters.";
        // "old" already exists in the folder, so this name is taken.
        QTest::newRow("taken") << "old" << "That filename is already taken by an item in that location.";
        // At 300 characters the name passes the name check, but the system refuses to make the
        // folder.
        QTest::newRow("refused") << QString(300, 'x') << "A new folder could not be created.";
    }
    void save()
    {
        QFETCH(QString, name);
        QFETCH(QString, alert);
        QTemporaryDir tmp;
        QDir(tmp.path()).mkdir("old");
        TestUtils::AlertRecorder alerts;
        NewFolderDialog dialog(tmp.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.DirNameField()->setText(name);
        // Save is called directly, not through a button, so the outcome is known as soon as it
        // returns.
        dialog.Save();
        // Only folders are listed, and QDir sorts names ignoring case, so "old" comes before
        // "Trips" even though 'T' precedes 'o' in code order.
        const QStringList entries = QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (alert.isEmpty()) {
            QVERIFY(alerts.alerts.isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.MadeFolder(), tmp.path() + "/" + name);
            QCOMPARE(entries, (QStringList{"old", "Trips"}));
        } else {
            QCOMPARE(alerts.alerts.size(), 1);
            QCOMPARE(alerts.alerts[0].message, alert);
            // After an alert the dialog stays open with its field, so the name can be corrected.
            QVERIFY(dialog.isVisible());
            QCOMPARE(entries, QStringList{"old"});
        }
    }
};

VARO_TEST_MAIN(TestNewFolderDialog)
#include "test_newfolderdialog.moc"
