// Every menu item and tool item reaches its handler with its command string;
// the menu enabling; the page tabs, Ctrl+T, Tab out of the lists and the
// thumbnail-size toggles.
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include "app/varoglobals.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "mainwindow/varotoolbar.h"
#include "platform/quit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <memory>

using Sent = QPair<QString, QString>;

class TestMainWindowCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<Varolune> w;
    QList<Sent> sent;

    // Each call makes a fresh window and hooks its command output, so every later trigger appends
    // one (dispatcher, argument) pair to `sent`. `sent` is cleared because it is a member that
    // outlives `cleanup`, and `sizeToggles` calls this a second time within one test.
    void Make()
    {
        w = std::make_unique<Varolune>();
        sent.clear();
        w->CommandHook = [this](const QString& d, const QString& a) { sent.append({d, a}); };
    }

    // The tab's own pressed look is a filled pill: count its coloured pixels.
    static bool LooksPressed(PillButton* tab)
    {
        // The grab is the tab as drawn now. A pixel with saturation above 0.3 counts as coloured,
        // so grey outline and caption pixels are left out.
        const QImage image = tab->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                coloured += image.pixelColor(x, y).hsvSaturationF() > 0.3;
        // The pill counts as pressed when more than a quarter of the area is coloured. For a 40 by
        // 20 tab that means more than 200 of its 800 pixels.
        return coloured > image.width() * image.height() / 4;
    }

private Q_SLOTS:
    void init()
    {
        // The window reads this stored thumbnail size while it is built, so it must be set before
        // `Make`. Value 1 opens with the large toggle selected (see `sizeToggles`).
        VaroGlobals::varothumbs = 1;
        Make();
    }
    void cleanup()
    {
        // The window is destroyed before the quit request is reset, so a quit asked for during its
        // teardown is cleared too and does not reach the next test.
        w.reset();
        Platform::ResetQuitRequest();
    }

    // The data tag of each row is the menu item's object name, and the columns are the exact pair
    // it must send. The table has 41 rows with distinct names. Since each row must also find its
    // binding and there are 41 distinct bindings, the table covers every binding.
    void menuItemsSendTheirCommands_data()
    {
        QTest::addColumn<QString>("dispatcher");
        QTest::addColumn<QString>("argument");
        auto row = [](const char* item, const char* dispatcher, const char* argument = "") {
            QTest::newRow(item) << QString(dispatcher) << QString::fromUtf8(argument);
        };
        row("FilePrint", "Print");
        row("EditDelete", "ActionsEdit", "Delete Item");
        row("EditPrefs", "MShowPrefs");
        row("AboutItem", "MShowAbout");
        row("UpdatesItem", "MShowUpdates");
        row("NewsFeedItem", "MShowENews");
        row("TechItem", "MShowSupport");
        row("EditMove", "ActionsEdit", "Move Item");
        row("EditRename", "ActionsEdit", "Rename Item");
        row("EditAddFave", "ActionsFaves", "Add Favorite");
        row("FilePSetup", "MShowPSetup");
        row("FileRefresh", "ActionsEdit", "Refresh List");
        row("FaveEditFile", "ActionsFaves", "Edit Favorite");
        row("FaveDelFile", "ActionsFaves", "Delete Favorite");
        row("FaveAddCat", "ActionsFaves", "Add Category");
        row("FaveEditCat", "ActionsFaves", "Edit Favorite");
        row("FaveDelCat", "ActionsFaves", "Delete Favorite");
        // Each zoom item is named by its percent without a sign, while the argument it sends
        // carries one. For example, ToolsZoom150 sends ("ActionsZoom", "150%").
        for (const char* zoom : {"25", "50", "75", "100", "125", "150", "175", "200", "250", "300", "350", "400"})
            QTest::newRow(qPrintable(QStringLiteral("ToolsZoom%1").arg(zoom)))
                << QStringLiteral("ActionsZoom") << QStringLiteral("%1%").arg(zoom);
        row("ToolsRotate180", "ActionsRotate", "180°");
        row("ToolsRotate90cw", "ActionsRotate", "90° CW");
        row("ToolsRotate90ccw", "ActionsRotate", "90° CCW");
        row("ToolsRotateRevert", "ActionsRotate", "Revert");
        row("EditShowLoc", "ActionsEdit", "Show in Finder");
        row("EditAddDir", "ActionsEdit", "Add New Folder");
        row("ToolsScaleFit", "ActionScaleFit");
        row("ToolsSlideShow", "ActionSlideShow");
        row("EditCopyMedia", "CopyMedia");
        row("FileOpenFolder", "LoadFolder");
        row("ToolsImgEffects", "ActionImgEffects");
        row("FileSaveAs", "SaveCurrentImage");
    }
    void menuItemsSendTheirCommands()
    {
        QFETCH(QString, dispatcher);
        QFETCH(QString, argument);
        // The current row's tag doubles as the name to look the item up by.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QAction* item = w->MenuItem(name);
        QVERIFY(item);
        // A disabled `QAction` ignores `trigger()`, and the enabling may have left this item off
        // for an empty window, so it is forced on first.
        item->setEnabled(true);
        item->trigger();
        // Exactly one pair must arrive, which shows the item is connected once and sends nothing
        // else.
        QCOMPARE(sent, QList<Sent>({{dispatcher, argument}}));
        // The handler bound under the name is the one that sent it.
        const auto& bindings = Varolune::MenuBindings();
        const auto it = std::find_if(bindings.begin(), bindings.end(),
                                     [&](const auto& b) { return name == QLatin1String(b.item); });
        QVERIFY(it != bindings.end());
        // The handler is called through its member pointer and must report success. It also
        // appends to `sent`, which nothing checks afterwards.
        QVERIFY((w.get()->*(it->handler))());
    }

    void unboundItemsAndBindingCount()
    {
        // The count and the distinct-name count are both pinned at 41, so a duplicated binding
        // name would make the second check fail.
        QCOMPARE(Varolune::MenuBindings().size(), 41);
        QSet<QString> names;
        for (const auto& b : Varolune::MenuBindings())
            names.insert(QString::fromLatin1(b.item));
        QCOMPARE(names.size(), 41);
        // These items exist in the menus but have no binding: they quit, copy and paste, or only
        // open a submenu.
        for (const char* unbound : {"FileQuit", "EditCopy", "EditPaste", "EditOpenIn", "ToolsZoom", "ToolsRotate"}) {
            QVERIFY(!names.contains(QString::fromLatin1(unbound)));
            QVERIFY(w->MenuItem(QString::fromLatin1(unbound)));
        }
    }

    void toolItems_data()
    {
        QTest::addColumn<QString>("dispatcher");
        QTest::addColumn<QString>("argument");
        // Separators, the spacer and the two drop-down items (TBZoom, TBRotate) have empty columns
        // because triggering them must send nothing.
        QTest::newRow("TBSlideShow") << "ActionSlideShow" << "";
        QTest::newRow("TBScaleFit") << "ActionScaleFit" << "";
        QTest::newRow("TBSepLine1") << "" << "";
        QTest::newRow("TBZoom") << "" << "";
        QTest::newRow("TBSepLine2") << "" << "";
        QTest::newRow("TBImageEffects") << "ActionImgEffects" << "";
        QTest::newRow("TBRotate") << "" << "";
        QTest::newRow("TBSaveImage") << "SaveCurrentImage" << "";
        QTest::newRow("TBSepLine3") << "" << "";
        QTest::newRow("TBAddFave") << "ActionsFaves" << "Add Favorite";
        QTest::newRow("TBSpacer") << "" << "";
        QTest::newRow("TBVarolune") << "MShowAbout" << "";
    }
    void toolItems()
    {
        QFETCH(QString, dispatcher);
        QFETCH(QString, argument);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QList<QAction*> items = w->Controls().MainToolbar->actions();
        // The bar always holds its 12 actions, separators and spacer included.
        QCOMPARE(items.size(), 12);
        // The lookup tries the bar's children by object name first, then its own action list.
        QAction* item = w->Controls().MainToolbar->findChild<QAction*>(name);
        if (!item)
            item = *std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->objectName() == name; });
        QVERIFY(item && item->isEnabled());
        // The bar's `actionTriggered` signal is emitted directly, so this exercises the bar's
        // dispatch by action rather than the action's own trigger.
        Q_EMIT w->Controls().MainToolbar->actionTriggered(item);
        if (dispatcher.isEmpty())
            QVERIFY(sent.isEmpty());
        else
            QCOMPARE(sent, QList<Sent>({{dispatcher, argument}}));
    }

    void toolItemsInOrderWithTheBarsOwnMenus()
    {
        QStringList order;
        for (QAction* a : w->Controls().MainToolbar->actions())
            order << a->objectName();
        QCOMPARE(order, QStringList({"TBSlideShow", "TBScaleFit", "TBSepLine1", "TBZoom", "TBSepLine2",
                                     "TBImageEffects", "TBRotate", "TBSaveImage", "TBSepLine3",
                                     "TBAddFave", "TBSpacer", "TBVarolune"}));
        // The drop-down of each tool button is the very same `QMenu` as the menu bar's submenu, so
        // both show the same items and enabling.
        QCOMPARE(w->TBZoom->menu(), w->MenuOf(QStringLiteral("ToolsZoom")));
        QCOMPARE(w->TBRotate->menu(), w->MenuOf(QStringLiteral("ToolsRotate")));
        // Both tooltips read OFF on a fresh window, matching the slideshow and scale-to-fit
        // switches that start false.
        QCOMPARE(w->TBSlideShow->toolTip(), QString("Slideshow is turned OFF"));
        QCOMPARE(w->TBScaleFit->toolTip(), QString("Scale to Fit is turned OFF"));
        // A drop-down entry runs the menu item's own handler, once.
        w->MenuItem(QStringLiteral("ToolsZoom150"))->setEnabled(true);
        // The item is enabled first for the same reason as in `menuItemsSendTheirCommands`: a
        // disabled action would not trigger.
        w->MenuItem(QStringLiteral("ToolsZoom150"))->trigger();
        QCOMPARE(sent, QList<Sent>({{"ActionsZoom", "150%"}}));
    }

    // The enabling for the shown page, its selection and what the right pane
    // shows. Items decided by the file commands' predicates are left to
    // their own tests.
    void enabling_data()
    {
        // Page numbers follow the ternary in `enabling`: 0 is Browse, 1 Favorites, 2 Search.
        // `viewPage` 1 is the player page of the right pane and 0 the picture page.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("selected");   // kind of the one selected row; "" none
        QTest::addColumn<QString>("shownKind");
        QTest::addColumn<int>("viewPage");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        const QStringList always = {"EditOpenIn", "EditAddDir", "ToolsSlideShow", "ToolsScaleFit",
                                    "ToolsZoom", "ToolsRotate", "FaveAddCat"};
        const QStringList zooms = {"ToolsZoom25", "ToolsZoom100", "ToolsZoom400"};
        const QStringList pictureCommands = {"ToolsRotate180", "ToolsRotate90cw", "ToolsRotate90ccw",
                                             "ToolsRotateRevert", "ToolsImgEffects", "FileSaveAs"};
        const QStringList faves = {"FaveEditFile", "FaveDelFile"};
        const QStringList cats = {"FaveEditCat", "FaveDelCat"};
        // An empty window keeps only the `always` group on. Picture commands and zooms need
        // something shown, and EditAddFave needs a selection.
        QTest::newRow("nothing shown yet") << 0 << "" << "" << 0 << always
                                           << zooms + pictureCommands + faves + cats + QStringList{"EditAddFave"};
        QTest::newRow("image on the picture page") << 0 << "" << "image" << 0 << always + zooms + pictureCommands
                                                   << faves + cats;
        // A video shown on the player page enables the zooms but still disables the picture
        // commands.
        QTest::newRow("video on the player page") << 0 << "" << "video" << 1 << always + zooms
                                                  << pictureCommands;
        // The same image kind with the player page showing disables the zooms and picture
        // commands. Enabling therefore depends on both the shown kind and the page in front, not
        // on the kind alone.
        QTest::newRow("image but the player page") << 0 << "" << "image" << 1 << always
                                                   << zooms + pictureCommands;
        QTest::newRow("audio on the player page") << 0 << "" << "audio" << 1 << always
                                                  << zooms + pictureCommands;
        QTest::newRow("browse row selected") << 0 << "image" << "" << 0 << always + QStringList{"EditAddFave"}
                                             << faves + cats;
        // On the Favorites page a file row enables its edit and delete but not EditAddFave, since
        // it is already a favourite. A category row enables the category pair instead, as the next
        // row of the table checks.
        QTest::newRow("favourite selected") << 1 << "image" << "" << 0 << always + faves
                                            << cats + QStringList{"EditAddFave"};
        QTest::newRow("category selected") << 1 << "category" << "" << 0 << always + cats
                                           << faves + QStringList{"EditAddFave"};
        QTest::newRow("favorites page, nothing selected") << 1 << "" << "" << 0 << always
                                                          << faves + cats + QStringList{"EditAddFave"};
        QTest::newRow("search row selected") << 2 << "audio" << "" << 0 << always + QStringList{"EditAddFave"}
                                             << faves + cats;
    }
    void enabling()
    {
        QFETCH(int, page);
        QFETCH(QString, selected);
        QFETCH(QString, shownKind);
        QFETCH(int, viewPage);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        // A selected row's file exists, and any alert a selection raises is
        // answered, so the table never waits on a modal window.
        TestUtils::AlertRecorder alerts;
        QTemporaryDir dir;
        // The file only has to exist, so an empty file is enough. Rows built from a missing file
        // could raise an alert instead of selecting.
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        QFile touch(file);
        QVERIFY(touch.open(QIODevice::WriteOnly));
        touch.close();
        const MainControls& c = w->Controls();
        // The list is chosen from the page number: 0 maps to ThumbsList, 1 to FavesLister, and
        // anything else to SearchLister.
        ThumbBrowser* list = page == 0 ? c.ThumbsList : page == 1 ? c.FavesLister : c.SearchLister;
        if (!selected.isEmpty()) {
            // Categories and favourites are added through their own calls with Favorites-style
            // paths. Browse and Search rows get a plain thumbnail of the real file, with
            // `selected` as the kind.
            if (selected == QLatin1String("category"))
                list->AddFaveCat(QStringLiteral("Trips"), QStringLiteral("favorites/cat[1]"));
            else if (page == 1)
                list->AddFavorite(QString(), QStringLiteral("a.jpg"), selected, QStringLiteral("JPEG"),
                                  QStringLiteral("favorites/file[1]"), QString(), QString());
            else
                list->AddThumbnail(file, selected, QStringLiteral("JPEG"));
            // Row 0 is the only row, so selecting it makes the one-row selection that the enabling
            // reads.
            list->selectRow(0);
        }
        c.MediaTabs->SetValue(page);
        c.ViewTabs->SetValue(viewPage);
        // The shown kind is set directly on the window and the two page values above; nothing is
        // loaded.
        w->selmediakind = shownKind;
        // Every item starts the other way round, so each run sets what it says.
        for (const QString& name : enabled)
            w->MenuItem(name)->setEnabled(false);
        for (const QString& name : disabled)
            w->MenuItem(name)->setEnabled(true);
        // The recomputation reads the page, selection and kind set above. Without this call the
        // items would keep the inverted states just forced.
        w->Event_EnableMenuItems();
        for (const QString& name : enabled)
            QVERIFY2(w->MenuItem(name)->isEnabled(), qPrintable(name));
        for (const QString& name : disabled)
            QVERIFY2(!w->MenuItem(name)->isEnabled(), qPrintable(name));
    }

    // Opening a menu runs the enabling first, so a stale state never shows.
    void menuOpeningRecomputes()
    {
        QAction* zoom = w->MenuItem(QStringLiteral("ToolsZoom100"));
        w->selmediakind = QStringLiteral("image");
        // Setting the kind alone does not recompute, so the zoom item is still off from the empty
        // window.
        QVERIFY(!zoom->isEnabled());
        // Emitting `aboutToShow` directly stands in for the user opening the Tools menu; it needs
        // no visible menu.
        Q_EMIT w->MenuOf(QStringLiteral("ToolsMenu"))->aboutToShow();
        QVERIFY(zoom->isEnabled());
        // The page value changed here is ViewTabs, the right pane; its page 1 (the player) turns
        // the zooms back off even though the kind is still image.
        w->Controls().ViewTabs->SetValue(1); // a page change recomputes too
        QVERIFY(!zoom->isEnabled());
    }

    void ctrlTCyclesThePages()
    {
        w->show();
        w->activateWindow();
        // Key clicks go through the active window's shortcut handling, so the window must really
        // be active first.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const MainControls& c = w->Controls();
        PillButton* tabs[] = {c.BrowseTab, c.FavesTab, c.SearchTab};
        QCOMPARE(c.MediaTabs->Value(), 0);
        // Three presses go 0→1→2→0, which is why the expected page is `step % 3`. Each press must
        // also leave only that page's tab looking pressed.
        for (int step = 1; step <= 3; ++step) {
            QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
            QCOMPARE(c.MediaTabs->Value(), step % 3);
            for (int t = 0; t < 3; ++t)
                QCOMPARE(LooksPressed(tabs[t]), t == step % 3);
        }
        // Also while the search field has the keyboard: it takes a plain "t".
        c.MediaTabs->SetValue(2);
        c.SearchField->setFocus();
        // A plain T is text for the field and must not switch pages.
        QTest::keyClick(c.SearchField, Qt::Key_T);
        QCOMPARE(c.SearchField->text(), QString("t"));
        QCOMPARE(c.MediaTabs->Value(), 2);
        // Ctrl+T from inside the field still reaches the window and wraps page 2 to 0.
        QTest::keyClick(c.SearchField, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(c.MediaTabs->Value(), 0);
        // The handler returns false even when it switches the page (0→1 here), so the return value
        // says nothing about whether the key was handled.
        QCOMPARE(w->Event_KeyDown(QStringLiteral("t"), Qt::ControlModifier), false);
        QCOMPARE(c.MediaTabs->Value(), 1);
        // A plain T and Ctrl+R through the handler change nothing; the page stays at 1.
        QCOMPARE(w->Event_KeyDown(QStringLiteral("t"), Qt::NoModifier), false);
        QCOMPARE(w->Event_KeyDown(QStringLiteral("r"), Qt::ControlModifier), false);
        QCOMPARE(c.MediaTabs->Value(), 1);
    }

    // Tab takes the keyboard on to the next control: it never walks the
    // list's rows (which would open each file in turn) nor keeps the
    // keyboard in the list for good.
    void tabLeavesTheList_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("list");
        QTest::newRow("Browse list") << 0 << "ThumbsList";
        QTest::newRow("Favorites list") << 1 << "FavesLister";
        QTest::newRow("Search list") << 2 << "SearchLister";
        // FilePropsList lives on the properties page of FileInfoPanel, which is in front on a
        // fresh window; page 0 of MediaTabs only keeps the Browse page in front.
        QTest::newRow("properties list") << 0 << "FilePropsList";
    }
    void tabLeavesTheList()
    {
        QFETCH(int, page);
        QFETCH(QString, list);
        TestUtils::AlertRecorder alerts;
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const MainControls& c = w->Controls();
        c.MediaTabs->SetValue(page);
        QTemporaryDir dir;
        auto* view = w->findChild<QTableView*>(list);
        QVERIFY(view);
        // Each list gets three rows so a Tab that walked rows would have a row 1 to move to.
        // Thumbnail lists take folder rows, and the properties list takes label rows.
        if (auto* rows = qobject_cast<ThumbBrowser*>(view)) {
            for (int i = 0; i < 3; ++i)
                rows->AddThumbnail(dir.path(), QStringLiteral("folder"), QStringLiteral("Folder"));
        } else {
            auto* props = qobject_cast<RowColorList*>(view);
            for (const char* label : {"File Name: ", "Type: ", "Size: "})
                props->AddRow(QString::fromLatin1(label), QStringLiteral("x"));
        }
        view->selectRow(0);
        view->setFocus();
        QCOMPARE(QApplication::focusWidget(), view);
        for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            // Focus is put back before each key because the previous key moved it away.
            view->setFocus();
            QTest::keyClick(view, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(QApplication::focusWidget() != view, key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
            // Current row and selection must still be row 0 with one selected row, so leaving the
            // list opened no other file.
            QCOMPARE(view->currentIndex().row(), 0);
            QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
            QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 0);
        }
    }

    void tabClickShowsItsPage()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const MainControls& c = w->Controls();
        // The point (5, 8) lies inside the tab, so this is an ordinary click on it.
        QTest::mouseClick(c.SearchTab, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(c.MediaTabs->Value(), 2);
        QVERIFY(LooksPressed(c.SearchTab));
        QVERIFY(!LooksPressed(c.BrowseTab));
        // Released outside, the press still shows the tab's page.
        QTest::mousePress(c.FavesTab, Qt::LeftButton, {}, QPoint(5, 8));
        // The release lands at (-40, 30), outside the tab. The page still changes, so the switch
        // happens on the press rather than needing a release inside.
        QTest::mouseRelease(c.FavesTab, Qt::LeftButton, {}, QPoint(-40, 30));
        QCOMPARE(c.MediaTabs->Value(), 1);
    }

    void sizeToggles_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("clickLarge");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("rowHeight");
        // Small rows are 42 pixels and large rows 74, and the lists' cells are square
        // (`columnWidth` is checked against the same number).
        QTest::newRow("large to small") << 1 << false << 0 << 42;
        QTest::newRow("small to large") << 0 << true << 1 << 74;
        QTest::newRow("small again changes nothing") << 0 << false << 0 << 42;
        // Stored value 2 is neither size: the window opens on small and clicking large writes 1.
        QTest::newRow("stored 2 opens small; large writes 1") << 2 << true << 1 << 74;
        // Clicking small while 2 is stored writes nothing, so the 2 stays. Only a change of size
        // writes the setting.
        QTest::newRow("stored 2, small click keeps 2") << 2 << false << 2 << 42;
    }
    void sizeToggles()
    {
        QFETCH(int, stored);
        QFETCH(bool, clickLarge);
        QFETCH(int, written);
        QFETCH(int, rowHeight);
        VaroGlobals::varothumbs = stored;
        // The window is built again so it starts from the new stored value. Assigning the
        // unique_ptr destroys the one made by `init`.
        Make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const MainControls& c = w->Controls();
        // Only stored value 1 selects the large toggle; 0 and 2 both select small.
        QCOMPARE(c.ThumbLgTab->IsSelected, stored == 1);
        QCOMPARE(c.ThumbSmTab->IsSelected, stored != 1);
        QTemporaryDir dir;
        ThumbBrowser* lists[] = {c.ThumbsList, c.FavesLister, c.SearchLister};
        // Each list needs a row so that `rowHeight(0)` and `columnWidth(0)` report real sizes.
        for (ThumbBrowser* list : lists)
            list->AddThumbnail(dir.path(), QStringLiteral("folder"), QStringLiteral("Folder"));
        QTest::mouseClick(clickLarge ? c.ThumbLgTab : c.ThumbSmTab, Qt::LeftButton, {}, QPoint(10, 10));
        // The click writes the size setting right away, before the window closes.
        QCOMPARE(VaroGlobals::varothumbs, written);
        QCOMPARE(c.ThumbLgTab->IsSelected, written == 1);
        QCOMPARE(c.ThumbSmTab->IsSelected, written != 1);
        for (ThumbBrowser* list : lists) {
            QCOMPARE(list->rowHeight(0), rowHeight);
            QCOMPARE(list->columnWidth(0), rowHeight);
        }
    }
};

VARO_TEST_MAIN(TestMainWindowCommands)
#include "test_mainwindow_commands.moc"
