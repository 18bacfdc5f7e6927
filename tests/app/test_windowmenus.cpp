// The Window menus of the three bars: one entry per listed window, added and
// removed by window identity, in the order the windows opened.
#include "testutils/testmain.h"

#include "app/windowmenuitem.h"

#include <QMenu>

namespace {
// Each Window menu as "title" list; all three must agree.
QStringList Titles()
{
    QList<QStringList> per;
    for (QMenu* menu : VaroGlobals::WindowMenus()) {
        QStringList titles;
        for (QAction* a : menu->actions())
            titles << a->text();
        per << titles;
    }
    if (per.at(0) != per.at(1) || per.at(0) != per.at(2))
        return {QStringLiteral("menus differ")};
    return per.at(0);
}

QWidget* EntryWindow(int index)
{
    auto* item = qobject_cast<WindowMenuItem*>(VaroGlobals::WindowMenus().at(1)->actions().value(index));
    return item ? item->Window() : nullptr;
}
} // namespace

class TestWindowMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addAndRemoveByIdentity()
    {
        QWidget a, b, c, never;
        VaroGlobals::AddWindowMenu(&a, QStringLiteral("Main"));
        VaroGlobals::AddWindowMenu(&b, QStringLiteral("Editor"));
        VaroGlobals::AddWindowMenu(&c, QStringLiteral("Editor"));
        QCOMPARE(Titles(), (QStringList{"Main", "Editor", "Editor"}));

        VaroGlobals::RemoveWindowMenu(&never);
        QCOMPARE(Titles(), (QStringList{"Main", "Editor", "Editor"}));

        // Same text, but the entry that goes is the one for c.
        VaroGlobals::RemoveWindowMenu(&c);
        QCOMPARE(Titles(), (QStringList{"Main", "Editor"}));
        QCOMPARE(EntryWindow(1), &b);

        VaroGlobals::RemoveWindowMenu(&a);
        QCOMPARE(Titles(), QStringList{"Editor"});
        VaroGlobals::RemoveWindowMenu(&b);
        QCOMPARE(Titles(), QStringList());
    }

    void windowAddedTwiceLosesEarlierEntryFirst()
    {
        QWidget w, other;
        VaroGlobals::AddWindowMenu(&w, QStringLiteral("first"));
        VaroGlobals::AddWindowMenu(&other, QStringLiteral("other"));
        VaroGlobals::AddWindowMenu(&w, QStringLiteral("second"));
        VaroGlobals::RemoveWindowMenu(&w);
        QCOMPARE(Titles(), (QStringList{"other", "second"}));
        VaroGlobals::RemoveWindowMenu(&w);
        VaroGlobals::RemoveWindowMenu(&other);
        QCOMPARE(Titles(), QStringList());
    }

    // A name is shown as it is: "&" marks no shortcut letter.
    void entryShowsTheNameAsItIs()
    {
        QWidget w;
        VaroGlobals::AddWindowMenu(&w, QStringLiteral("Tom & Jerry [*].png"));
        for (QMenu* menu : VaroGlobals::WindowMenus()) {
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().at(0)->iconText(), QStringLiteral("Tom & Jerry [*].png"));
        }
        VaroGlobals::RemoveWindowMenu(&w);
    }

    void deletedWindowLeavesNoEntry()
    {
        QWidget kept;
        auto* gone = new QWidget;
        VaroGlobals::AddWindowMenu(&kept, QStringLiteral("kept"));
        VaroGlobals::AddWindowMenu(gone, QStringLiteral("gone"));
        delete gone;
        QCOMPARE(Titles(), QStringList{"kept"});
        VaroGlobals::RemoveWindowMenu(&kept);
    }

    // Choosing an entry shows a hidden or minimised window and counts as handled.
    void choosingEntryShowsWindow()
    {
        QWidget w;
        VaroGlobals::AddWindowMenu(&w, QStringLiteral("Hidden"));
        auto* item = qobject_cast<WindowMenuItem*>(VaroGlobals::WindowMenus().at(2)->actions().at(0));
        QVERIFY(item->IsWindow(&w));
        QVERIFY(item->Event_Action());
        QVERIFY(w.isVisible());
        w.showMinimized();
        item->trigger();
        QVERIFY(!w.isMinimized());
        VaroGlobals::RemoveWindowMenu(&w);
    }
};

VARO_TEST_MAIN(TestWindowMenus)
#include "test_windowmenus.moc"
