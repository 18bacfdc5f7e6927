// The three menu bars: every item's place, name, text, shortcut, enabling and
// kind, walked from the built bars and compared with the expected trees.
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include "app/extappmenuitem.h"
#include "app/helprunner.h"
#include "app/menubasic.h"
#include "app/menubuilder.h"
#include "app/menuimgeff.h"
#include "app/menuvaro.h"
#include "app/windowmenuitem.h"
#include "platform/helpfolder.h"
#include "platform/weblinks.h"

#include <QFileInfo>
#include <QMenu>
#include <QUrl>
#include <QMenuBar>

namespace {
// One line per item in menu order, depth first:
// "parent/name|text|shortcut|enabled|kind", kind being menu, sep, item,
// quit, prefs or app.
QString Describe(QAction* a, const QString& parent)
{
    // The kind is chosen in a fixed order: an action with a submenu is "menu" before anything else
    // is checked, then a separator is "sep", and only a plain item is classed by its menu role
    // (quit, prefs, app), falling back to "item".
    QString kind = QStringLiteral("item");
    if (a->menu())
        kind = QStringLiteral("menu");
    else if (a->isSeparator())
        kind = QStringLiteral("sep");
    else if (a->menuRole() == QAction::QuitRole)
        kind = QStringLiteral("quit");
    else if (a->menuRole() == QAction::PreferencesRole)
        kind = QStringLiteral("prefs");
    else if (a->menuRole() == QAction::ApplicationSpecificRole)
        kind = QStringLiteral("app");
    // A separator's text is written as "-" whatever its action text is, which is why every
    // separator line in the tables reads "|-|".
    const QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
    // The on/off field is the "autoEnable" property, not isEnabled(). An action without that
    // property reads as false, so top menus such as FileMenu show "off" even though treeMatches
    // checks that they are enabled.
    const bool enabled = a->property("autoEnable").toBool();
    // Example: the Open Folder action under the File menu gives "FileMenu/FileOpenFolder|Open
    // Folder...|Ctrl+O|on|item". A top-level action has an empty parent, so its line starts with
    // "/".
    return QStringLiteral("%1/%2|%3|%4|%5|%6").arg(parent, a->objectName(), text,
        a->shortcut().toString(), enabled ? QStringLiteral("on") : QStringLiteral("off"), kind);
}

// The walk is depth first. Each action's line goes out before the lines of its submenu, so a
// submenu's items follow their menu line directly. Nested items take the submenu action's
// objectName as their parent, as in "ToolsZoom/ToolsZoom25".
void Walk(const QWidget* w, const QString& parent, QStringList& out)
{
    for (QAction* a : w->actions()) {
        out << Describe(a, parent);
        if (a->menu())
            Walk(a->menu(), a->objectName(), out);
    }
}

// Empty parts are skipped, which drops the blank first and last lines of the raw string literals.
// Trimming each line means indentation in the expected text would not matter.
QStringList Lines(const char* text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

// The expected lines are compared as an ordered list, so order counts as much as content. The
// run-time menus "Open in" (EditOpenIn) and ViewMenu have no lines under them, because a freshly
// built bar leaves them empty.
const char kMenuVaro[] = R"(
/FileMenu|File||off|menu
FileMenu/FileOpenFolder|Open Folder...|Ctrl+O|on|item
FileMenu/FileRefresh|Refresh List|Ctrl+R|on|item
FileMenu/FileMenuSP1|-||off|sep
FileMenu/FileSaveAs|Export Image...|Ctrl+S|off|item
FileMenu/FileMenuSP2|-||off|sep
FileMenu/FilePSetup|Page Setup...||on|item
FileMenu/FilePrint|Print...|Ctrl+P|on|item
FileMenu/FileMenuSP3|-||off|sep
FileMenu/FileQuit|Quit|Ctrl+Q|on|quit
/EditMenu|Edit||off|menu
EditMenu/EditCopy|Copy|Ctrl+C|on|item
EditMenu/EditCopyMedia|Copy Special|Ctrl+K|off|item
EditMenu/EditPaste|Paste|Ctrl+V|on|item
EditMenu/EditMenuSP1|-||off|sep
EditMenu/EditOpenIn|Open in||on|menu
EditMenu/EditShowLoc|Show in Finder||off|item
EditMenu/EditMenuSP2|-||off|sep
EditMenu/EditRename|Rename Item||off|item
EditMenu/EditMove|Move Item||off|item
EditMenu/EditDelete|Delete Item||off|item
EditMenu/EditMenuSP4|-||off|sep
EditMenu/EditAddDir|Add New Folder||off|item
EditMenu/EditMenuSP3|-||off|sep
EditMenu/EditPrefs|Preferences...|Ctrl+,|on|prefs
/ToolsMenu|Tools||on|menu
ToolsMenu/ToolsSlideShow|Slideshow||off|item
ToolsMenu/ToolsScaleFit|Scale to Fit|Ctrl+F|off|item
ToolsMenu/ToolsZoom|Zoom In/Out||off|menu
ToolsZoom/ToolsZoom25|25%||off|item
ToolsZoom/ToolsZoom50|50%||off|item
ToolsZoom/ToolsZoom75|75%||off|item
ToolsZoom/ToolsZoom100|100%||off|item
ToolsZoom/ToolsZoom125|125%||off|item
ToolsZoom/ToolsZoom150|150%||off|item
ToolsZoom/ToolsZoom175|175%||off|item
ToolsZoom/ToolsZoom200|200%||off|item
ToolsZoom/ToolsZoom250|250%||off|item
ToolsZoom/ToolsZoom300|300%||off|item
ToolsZoom/ToolsZoom350|350%||off|item
ToolsZoom/ToolsZoom400|400%||off|item
ToolsMenu/ToolsRotate|Rotate Image||off|menu
ToolsRotate/ToolsRotate180|180°||off|item
ToolsRotate/ToolsRotate90cw|90° CW||off|item
ToolsRotate/ToolsRotate90ccw|90° CCW||off|item
ToolsRotate/ToolsRotateSP1|-||off|sep
ToolsRotate/ToolsRotateRevert|Revert||off|item
ToolsMenu/ToolsImgEffects|Image Effects||off|item
/FavesMenu|Favorites||on|menu
FavesMenu/EditAddFave|Add to Favorites|Ctrl+B|off|item
FavesMenu/FaveMenuSP1|-||off|sep
FavesMenu/FaveEditFile|Edit Favorite||off|item
FavesMenu/FaveDelFile|Delete Favorite||off|item
FavesMenu/FaveMenuSP2|-||off|sep
FavesMenu/FaveAddCat|Add Category||off|item
FavesMenu/FaveEditCat|Edit Category||off|item
FavesMenu/FaveDelCat|Delete Category||off|item
/ViewMenu|Window||on|menu
/HelpMenu|Help||off|menu
HelpMenu/HelpItem|Varolune Help|F1|on|item
HelpMenu/AboutItem|About Varolune||on|app
HelpMenu/UpdatesItem|Check for Updates...||on|app
HelpMenu/NewsFeedItem|RSS News Feed...||on|item
HelpMenu/HelpMenuSP1|-||off|sep
HelpMenu/TechItem|Online Support||on|item
)";

// The bar built by MenuBasic: a short File and Edit menu, its own Window menu (ViewMenuB) and the
// same Help items as the other bars.
const char kMenuBasic[] = R"(
/FileMenu|File||off|menu
FileMenu/FilePSetup|Page Setup...||on|item
FileMenu/FilePrint|Print...|Ctrl+P|off|item
FileMenu/FileMenuSP1|-||off|sep
FileMenu/FileQuit|Quit|Ctrl+Q|on|quit
/EditMenu|Edit||off|menu
EditMenu/EditCopy|Copy|Ctrl+C|on|item
EditMenu/EditPaste|Paste|Ctrl+V|on|item
EditMenu/EditMenuSP1|-||off|sep
EditMenu/EditPrefs|Preferences...|Ctrl+,|on|prefs
/ViewMenuB|Window||on|menu
/HelpMenu|Help||off|menu
HelpMenu/HelpItem|Varolune Help|F1|on|item
HelpMenu/AboutItem|About Varolune||on|app
HelpMenu/UpdatesItem|Check for Updates...||on|app
HelpMenu/NewsFeedItem|RSS News Feed...||on|item
HelpMenu/HelpMenuSP1|-||off|sep
HelpMenu/TechItem|Online Support||on|item
)";

// The bar built by MenuImgEff. Unlike the other bars, several items and one separator here carry
// the "on" flag, and its Window menu is named ViewMenuIE.
const char kMenuImgEff[] = R"(
/FileMenu|File||off|menu
FileMenu/FileSave|Export Image||on|menu
FileSave/FileSaveFinalAs|Save Final As...|Ctrl+S|on|item
FileSave/FileSaveCurrentAs|Save Selected As...|Ctrl+Shift+S|on|item
FileMenu/FileMenuIE1|-||on|sep
FileMenu/FileQuit|Quit|Ctrl+Q|on|quit
/EditMenu|Edit||off|menu
EditMenu/EditCopy|Copy|Ctrl+C|on|item
EditMenu/EditPaste|Paste|Ctrl+V|on|item
EditMenu/EditMenuIE1|-||off|sep
EditMenu/EditPrefs|Preferences...|Ctrl+,|on|prefs
/ToolsMenu|Tools||on|menu
ToolsMenu/IEAddEffMenu|Add New Effect||on|menu
IEAddEffMenu/IEAddEffLevels|Levels||on|item
IEAddEffMenu/IEAddEffSmooth|Smoothing||on|item
IEAddEffMenu/IEAddEffSharp|Sharpen||on|item
IEAddEffMenu/IEAddEffPixel|Pixelation||on|item
IEAddEffMenu/IEAddEffEmboss|Emboss||on|item
IEAddEffMenu/IEAddEffBlur|Blur||on|item
IEAddEffMenu/IEAddEffEdge|Edge Detect||on|item
IEAddEffMenu/IEAddEffTwirl|Twirl||on|item
IEAddEffMenu/IEAddEffWave|Wave||on|item
IEAddEffMenu/IEAddEffGray|Grayscale||on|item
IEAddEffMenu/IEAddEffInvert|Invert||on|item
IEAddEffMenu/IEAddEffScale|Scale||on|item
ToolsMenu/IEUsedEffMenu|Selected Effect||on|menu
IEUsedEffMenu/IEUsedEffRemove|Remove Effect||on|item
ToolsMenu/IEZoomMenu|Zoom In/Out||on|menu
IEZoomMenu/IEZoom50|50%||on|item
IEZoomMenu/IEZoom100|100%||on|item
IEZoomMenu/IEZoom150|150%||on|item
IEZoomMenu/IEZoom200|200%||on|item
/ViewMenuIE|Window||on|menu
/HelpMenu|Help||off|menu
HelpMenu/HelpItem|Varolune Help|F1|on|item
HelpMenu/AboutItem|About Varolune||on|app
HelpMenu/UpdatesItem|Check for Updates...||on|app
HelpMenu/NewsFeedItem|RSS News Feed...||on|item
HelpMenu/HelpMenuIE1|-||off|sep
HelpMenu/TechItem|Online Support||on|item
)";

using Builder = void (*)(QMenuBar*);
} // namespace

// Registering the function-pointer type lets a builder be stored in a QTest data column and
// fetched with QFETCH.
Q_DECLARE_METATYPE(Builder)

class TestMenuBars : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void treeMatches_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QString>("expected");
        // Each row pairs a builder with its expected tree, so one test body checks all three bars.
        QTest::newRow("MenuVaro") << Builder(&MenuVaro) << QString::fromUtf8(kMenuVaro);
        QTest::newRow("MenuBasic") << Builder(&MenuBasic) << QString::fromUtf8(kMenuBasic);
        QTest::newRow("MenuImgEff") << Builder(&MenuImgEff) << QString::fromUtf8(kMenuImgEff);
    }

    // A fresh bar: every item in its place with its fields; the run-time
    // menus are empty; items start enabled exactly when their flag says so;
    // top menus are always available; nothing is checked.
    void treeMatches()
    {
        QFETCH(Builder, build);
        QFETCH(QString, expected);
        QMenuBar bar;
        build(&bar);
        QStringList walked;
        Walk(&bar, QString(), walked);
        // The expected text goes back through toUtf8 only because Lines takes a C string.
        QCOMPARE(walked, Lines(expected.toUtf8().constData()));
        // The check collects the bar's own child actions plus every action found beneath each top
        // menu. findChildren searches recursively, so nested submenu items are included.
        QList<QAction*> all = bar.findChildren<QAction*>();
        for (QAction* a : bar.actions()) {
            // Top menus must be enabled even where their flag in the table is "off"; this is the
            // "always available" rule.
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
            // Every top entry in all three tables is a menu, so menu() is dereferenced here
            // without a check.
            all += a->menu()->findChildren<QAction*>();
        }
        for (QAction* a : std::as_const(all)) {
            QVERIFY2(!a->isChecked(), qPrintable(a->objectName()));
            // Top actions are left out because their enabling deliberately ignores their flag.
            // Actions without an autoEnable property are not compared.
            if (!bar.actions().contains(a) && a->property("autoEnable").isValid())
                QCOMPARE(a->isEnabled(), a->property("autoEnable").toBool());
        }
    }

    void findsItemsAnywhereByName_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("index");
        // The index counts every entry of the parent menu, separators included. ToolsZoom25
        // through ToolsZoom400 are twelve items, so 400% sits at index 11. Revert follows three
        // rotations and one separator, giving index 4.
        QTest::newRow("zoom 400 in MenuVaro") << Builder(&MenuVaro) << "ToolsZoom400" << "ToolsZoom" << 11;
        QTest::newRow("rotate revert") << Builder(&MenuVaro) << "ToolsRotateRevert" << "ToolsRotate" << 4;
        // In the effects bar's Tools menu, IEAddEffMenu is at index 0, IEUsedEffMenu at 1 and
        // IEZoomMenu at 2. In the basic Edit menu, Copy, Paste and the separator come before
        // Preferences, giving index 3.
        QTest::newRow("editor zoom menu") << Builder(&MenuImgEff) << "IEZoomMenu" << "ToolsMenu" << 2;
        QTest::newRow("basic prefs") << Builder(&MenuBasic) << "EditPrefs" << "EditMenu" << 3;
    }

    void findsItemsAnywhereByName()
    {
        QFETCH(Builder, build);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(int, index);
        QMenuBar bar;
        build(&bar);
        // FindItem finds an item at any depth by its objectName; FindMenu finds the submenu by the
        // objectName of the action that holds it.
        QAction* item = MenuBuild::FindItem(&bar, name);
        QVERIFY(item);
        QMenu* menu = MenuBuild::FindMenu(&bar, parent);
        QVERIFY(menu);
        QCOMPARE(menu->actions().indexOf(item), index);
        // An unknown name gives a null action rather than any fallback.
        QVERIFY(!MenuBuild::FindItem(&bar, QStringLiteral("NoSuchItem")));
    }

    // Every bar of a kind shows the same "Open in" and Window menus, so an
    // entry added once is seen in every window; the other menus are the
    // window's own.
    void runTimeMenusAreShared()
    {
        QMenuBar first, second, basic, editor;
        MenuVaro(&first);
        MenuVaro(&second);
        MenuBasic(&basic);
        MenuImgEff(&editor);
        QMenu* openIn = MenuBuild::FindMenu(&first, QStringLiteral("EditOpenIn"));
        // Both bars hold the very same QMenu object, and it is also the one VaroGlobals hands out.
        QCOMPARE(MenuBuild::FindMenu(&second, QStringLiteral("EditOpenIn")), openIn);
        QCOMPARE(VaroGlobals::OpenInMenu(), openIn);
        // The Edit menu, by contrast, is built separately for each bar.
        QVERIFY(MenuBuild::FindMenu(&first, QStringLiteral("EditMenu"))
                != MenuBuild::FindMenu(&second, QStringLiteral("EditMenu")));
        const QList<QMenu*> windowMenus = VaroGlobals::WindowMenus();
        // The shared Window menus are indexed by bar kind: 0 for the main bar, 1 for the basic
        // bar, 2 for the effects bar.
        QCOMPARE(MenuBuild::FindMenu(&second, QStringLiteral("ViewMenu")), windowMenus.at(0));
        QCOMPARE(MenuBuild::FindMenu(&basic, QStringLiteral("ViewMenuB")), windowMenus.at(1));
        QCOMPARE(MenuBuild::FindMenu(&editor, QStringLiteral("ViewMenuIE")), windowMenus.at(2));

        VaroGlobals::AddExtAppMenu(QStringLiteral("Viewer"), QStringLiteral("/usr/bin/true"));
        // An entry added once through VaroGlobals shows up when the menu is reached through a
        // different bar from the one used to find it.
        QCOMPARE(MenuBuild::FindMenu(&second, QStringLiteral("EditOpenIn"))->actions().size(), 1);
        // Clearing empties the shared "Open in" menu again, so later bars start with no run-time
        // entries.
        VaroGlobals::ClearExtAppMenu();
    }

    // A refresh puts every item back to its flag, so items a window enabled
    // for one state do not stay enabled.
    void refreshRestoresFlags()
    {
        QMenuBar bar;
        MenuVaro(&bar);
        QAction* rename = MenuBuild::FindItem(&bar, QStringLiteral("EditRename"));
        QAction* open = MenuBuild::FindItem(&bar, QStringLiteral("FileOpenFolder"));
        rename->setEnabled(true);
        open->setEnabled(false);
        // EditRename's flag is "off" and FileOpenFolder's is "on", so the refresh reverses both
        // manual changes.
        MenuBuild::ApplyAutoEnable(&bar);
        QVERIFY(!rename->isEnabled());
        QVERIFY(open->isEnabled());
    }

    // "Varolune Help" opens the bundled help's index page from every bar.
    void helpOpensTheIndexPage_data()
    {
        QTest::addColumn<int>("bar");
        QTest::newRow("main window") << 0;
        QTest::newRow("other windows") << 1;
        QTest::newRow("image effects") << 2;
    }
    void helpOpensTheIndexPage()
    {
        QFETCH(int, bar);
        // The help registration must succeed before the item can open anything.
        QVERIFY(HelpRunner::RegisterAppleHelp());
        QList<QUrl> opened;
        // The hook records each URL and reports success, so no real program is started.
        Platform::SetOpenUrlHook([&](const QUrl& url) { opened << url; return true; });
        QMenuBar menus;
        // The data row's number picks the builder: 0 for MenuVaro, 1 for MenuBasic, 2 for
        // MenuImgEff.
        void (*const fill[])(QMenuBar*) = {MenuVaro, MenuBasic, MenuImgEff};
        fill[bar](&menus);
        QMenu* help = MenuBuild::FindMenu(&menus, QStringLiteral("HelpMenu"));
        // value(0) gives null on an empty menu instead of failing; in every table HelpItem is the
        // first Help entry.
        QAction* item = help->actions().value(0);
        QCOMPARE(item->objectName(), QStringLiteral("HelpItem"));
        item->trigger();
        // The hook is cleared before any comparison, because a failing QCOMPARE returns at once
        // and would otherwise leave the hook in place.
        Platform::SetOpenUrlHook({});
        // Exactly one URL is opened, and it is the local index page, which must also exist on
        // disk.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(Platform::HelpIndexPath())});
        QVERIFY(QFileInfo::exists(Platform::HelpIndexPath()));
    }

    // With no program to show it, Help says so and names the index page.
    void helpWithoutABrowserSaysWhere()
    {
        QVERIFY(HelpRunner::RegisterAppleHelp());
        // Returning false makes every attempt to open a URL fail, as when no program can show the
        // page.
        Platform::SetOpenUrlHook([](const QUrl&) { return false; });
        TestUtils::AlertRecorder alerts;
        QMenuBar menus;
        MenuBasic(&menus);
        MenuBuild::FindItem(&menus, QStringLiteral("HelpItem"))->trigger();
        Platform::SetOpenUrlHook({});
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().kind, Platform::AlertRecord::Caution);
        // A single Caution alert is expected, and its explanation must contain the index path so
        // the user can open the page by hand.
        QCOMPARE(alerts.alerts.first().message, QStringLiteral("The Varolune Help could not be opened."));
        QVERIFY2(alerts.alerts.first().explanation.contains(Platform::HelpIndexPath()),
                 qPrintable(alerts.alerts.first().explanation));
    }

    void quitClosesEveryWindow()
    {
        QWidget one, two;
        one.show();
        two.show();
        QMenuBar bar;
        MenuBasic(&bar);
        // Both windows are shown before Quit is triggered from a bar that belongs to neither of
        // them; afterwards both must be hidden.
        MenuBuild::FindItem(&bar, QStringLiteral("FileQuit"))->trigger();
        QVERIFY(!one.isVisible());
        QVERIFY(!two.isVisible());
    }
};

VARO_TEST_MAIN(TestMenuBars)
#include "test_menubars.moc"
