// The "Open in" submenu: rebuilt from the external applications, and what
// choosing an entry asks of the main window.
#include "testutils/testmain.h"

#include "app/extappmenuitem.h"
#include "app/varoglobals.h"

#include <QMenu>

namespace {
// Stands in for the main window: records what the entries ask of it.
class FakeMain : public QWidget, public OpenInTarget {
public:
    QStringList calls;
    void OpenSelectedWith(const QString& name, const QString& app) override
    {
        calls << QStringLiteral("open %1 with %2").arg(name, app);
    }
    void ActionsEdit(const QString& command) override { calls << QStringLiteral("edit ") + command; }
};

QStringList Texts()
{
    QStringList texts;
    for (QAction* a : VaroGlobals::OpenInMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("<sep>") : a->iconText());  // as the menu shows it
    return texts;
}

ExtAppMenuItem* Entry(int index)
{
    return qobject_cast<ExtAppMenuItem*>(VaroGlobals::OpenInMenu()->actions().value(index));
}
} // namespace

class TestOpenIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { VaroGlobals::ClearExtAppMenu(); }

    void rebuildListsApplicationsThenFixedEntries_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("shown");  // in key order
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("three") << QStringList{"GIMP", "Delete Item", "-"}
                               << QStringList{"-", "Delete Item", "GIMP"};
        QTest::newRow("ampersand") << QStringList{"Tom & Jerry"} << QStringList{"Tom & Jerry"};
        // A menu draws what follows a tab as a shortcut column.
        QTest::newRow("tab") << QStringList{"Photo\tTool"} << QStringList{"Photo Tool"};
    }

    // Applications in key order, a separator, "Add New Application"; a
    // second rebuild replaces the entries instead of adding to them. Names
    // that look like commands or a separator are applications like any other.
    void rebuildListsApplicationsThenFixedEntries()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, shown);
        QMap<QString, QString> apps;
        for (const QString& name : names)
            apps.insert(name, QStringLiteral("/opt/apps/") + name);
        for (int pass = 0; pass < 2; ++pass)
            VaroGlobals::RebuildExtAppMenu(apps);
        QStringList expected = shown;
        expected << QStringLiteral("<sep>") << QStringLiteral("Add New Application");
        QCOMPARE(Texts(), expected);
        for (int i = 0; i < apps.size(); ++i) {
            QVERIFY(Entry(i)->IsApplication());
            QCOMPARE(Entry(i)->Application(), apps.value(Entry(i)->Name()));
        }
        QVERIFY(!Entry(apps.size() + 1)->IsApplication());
        QVERIFY(Entry(apps.size())->text().isEmpty());  // a plain line, no "-" beside it
    }

    // An entry added by name alone opens the application listed under it.
    void entryByNameFindsItsApplication()
    {
        VaroGlobals::externaldict = {{QStringLiteral("Viewer"), QStringLiteral("/opt/apps/viewer")}};
        VaroGlobals::AddExtAppMenu(QStringLiteral("Viewer"));
        VaroGlobals::externaldict.clear();
        QVERIFY(Entry(0)->IsApplication());
        QCOMPARE(Entry(0)->Application(), QStringLiteral("/opt/apps/viewer"));
        FakeMain main;
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        Entry(0)->trigger();
        QCOMPARE(main.calls, QStringList{"open Viewer with /opt/apps/viewer"});
    }

    void addingKeepsDuplicatesAndSeparators()
    {
        VaroGlobals::AddExtAppMenu(QStringLiteral("Viewer"), QStringLiteral("/a"));
        VaroGlobals::AddExtAppMenu(QStringLiteral("Viewer"), QStringLiteral("/a"));
        VaroGlobals::AddExtAppMenu(QStringLiteral("-"));
        QCOMPARE(Texts(), (QStringList{"Viewer", "Viewer", "<sep>"}));
        VaroGlobals::ClearExtAppMenu();
        QVERIFY(VaroGlobals::OpenInMenu()->actions().isEmpty());
        VaroGlobals::ClearExtAppMenu();   // an empty submenu stays empty
        QVERIFY(VaroGlobals::OpenInMenu()->actions().isEmpty());
    }

    void choosingAnEntryAsksTheFrontMainWindow_data()
    {
        QTest::addColumn<bool>("mainInFront");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("application named like a command")
            << true << 0 << QStringList{"open Delete Item with /opt/apps/rm-gui"};
        QTest::newRow("Add New Application") << true << 2 << QStringList{"edit Add New Application"};
        QTest::newRow("other window in front") << false << 0 << QStringList();
    }

    void choosingAnEntryAsksTheFrontMainWindow()
    {
        QFETCH(bool, mainInFront);
        QFETCH(int, entry);
        QFETCH(QStringList, calls);
        VaroGlobals::RebuildExtAppMenu({{QStringLiteral("Delete Item"), QStringLiteral("/opt/apps/rm-gui")}});
        FakeMain main;
        QWidget other;
        QWidget* front = mainInFront ? static_cast<QWidget*>(&main) : &other;
        front->show();
        front->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(front));
        QCOMPARE(Entry(entry)->Event_Action(), false);
        Entry(entry)->trigger();
        QCOMPARE(main.calls, calls + calls);
    }
};

VARO_TEST_MAIN(TestOpenIn)
#include "test_openin.moc"
