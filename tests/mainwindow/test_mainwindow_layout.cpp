// The main window's controls, their bounds and anchors, the splitters, the
// page changes of both panes and the active and inactive looks.
#include "testutils/testmain.h"

#include "app/varoglobals.h"
#include "mainwindow/controllayout.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/radpicview.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/varolune.h"
#include "mainwindow/windowsplitter.h"
#include "platform/quit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <memory>

class TestMainWindowLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<Varolune> w;

    // This is the window's declared rectangle for the control, which can be read without showing
    // the window; `resizeFollowsAnchors` checks it against the real widget.
    QRect R(const char* name) { return w->ControlRects().Rect(QString::fromLatin1(name)); }
    // The `qobject_cast` yields null when the named control is not of class `T`.
    template <class T> T* C(const char* name) { return qobject_cast<T*>(w->Control(QString::fromLatin1(name))); }

private Q_SLOTS:
    void init()
    {
        VaroGlobals::varothumbs = 1;
        w = std::make_unique<Varolune>();
    }
    void cleanup()
    {
        w.reset();
        Platform::ResetQuitRequest();
    }

    // Every declared control exists under its name, of its class, on its page
    // and at its declared bounds; only the busy indicator starts hidden.
    void controls_data()
    {
        // `panel` names the PagePanel that holds the control, and `page` is its page index. The
        // value -1 with an empty panel means the control sits outside any page.
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("page");
        QTest::addColumn<QRect>("bounds");
        auto row = [](const char* name, const char* cls, const char* panel, int page, QRect r) {
            QTest::newRow(name) << QString(cls) << QString(panel) << page << r;
        };
        // Null bounds (`{}`) skip the rectangle check: timers and threads have no rectangle, and
        // the tab buttons and toolbar are placed by their own rules.
        row("ViewTabRect", "RectangleControl", "", -1, {249, 24, 451, 469});
        row("SelTabRect", "RectangleControl", "", -1, {-6, 24, 255, 462});
        row("MediaTabs", "PagePanel", "", -1, {-1, 24, 250, 334});
        row("SearchLister", "ThumbBrowser", "MediaTabs", 2, {-1, 85, 250, 245});
        row("FavesLister", "ThumbBrowser", "MediaTabs", 1, {-1, 58, 250, 272});
        row("SearchField", "QLineEdit", "MediaTabs", 2, {10, 31, 202, 20});
        row("SearchStatus", "QLabel", "MediaTabs", 2, {10, 337, 208, 20});
        row("ThumbsDirLabel", "QLabel", "MediaTabs", 0, {42, 31, 196, 20});
        row("SrchFilterMenu", "SearchFilter", "MediaTabs", 2, {10, 58, 229, 20});
        row("ThumbsList", "ThumbBrowser", "MediaTabs", 0, {-1, 58, 250, 272});
        row("FaveDirLabel", "QLabel", "MediaTabs", 1, {42, 31, 196, 20});
        row("SearchArrows", "ProgressWheel", "MediaTabs", 2, {223, 339, 16, 16});
        row("BrNewDirBtn", "SegViewButton", "MediaTabs", 0, {10, 337, 23, 20});
        row("BrDeleteBtn", "SegViewButton", "MediaTabs", 0, {33, 337, 22, 20});
        row("BrOptionsBtn", "SegViewButton", "MediaTabs", 0, {217, 337, 22, 20});
        row("ThumbsBackBtn", "SegViewButton", "MediaTabs", 0, {10, 31, 22, 20});
        row("FNewListBtn", "SegViewButton", "MediaTabs", 1, {10, 337, 23, 20});
        row("FDeleteBtn", "SegViewButton", "MediaTabs", 1, {33, 337, 22, 20});
        row("FOptionsBtn", "SegViewButton", "MediaTabs", 1, {217, 337, 22, 20});
        row("FSelNoteBtn", "SegViewButton", "MediaTabs", 1, {185, 337, 22, 20});
        row("FaveBackBtn", "SegViewButton", "MediaTabs", 1, {10, 31, 22, 20});
        row("SearchBtn", "SegViewButton", "MediaTabs", 2, {217, 31, 22, 20});
        row("FileInfoPanel", "PagePanel", "", -1, {-1, 366, 250, 143});
        row("SShowTimer", "QTimer", "", -1, {});
        row("EQTimer", "QTimer", "", -1, {});
        row("FilePropsList", "RowColorList", "FileInfoPanel", 0, {-1, 385, 250, 108});
        row("FaveNoteField", "QTextEdit", "FileInfoPanel", 1, {-1, 385, 250, 108});
        row("FilePropsHeader", "BevelHeader", "FileInfoPanel", 0, {-1, 366, 250, 20});
        row("FaveNotesHeader", "BevelHeader", "FileInfoPanel", 1, {-1, 366, 250, 20});
        row("SearchFilesThread", "SearchThread", "", -1, {});
        row("ThumbsThread", "QObject", "", -1, {});
        row("HorzSplitter", "WindowSplitter", "", -1, {-1, 359, 251, 6});
        row("WinSplitter", "WindowSplitter", "", -1, {250, 24, 9, 471});
        row("ViewTabs", "PagePanel", "", -1, {259, 34, 441, 475});
        row("MediaCanvas", "RadPicView", "ViewTabs", 0, {259, 34, 441, 459});
        row("MediaPlayer", "MoviePlayer", "ViewTabs", 1, {259, 92, 16, 16});
        row("PlayerBox", "RectangleControl", "ViewTabs", 1, {260, 35, 371, 46});
        row("PlayEndBtn", "SegViewButton", "ViewTabs", 1, {362, 48, 22, 20});
        row("PlaySkipBtn", "SegViewButton", "ViewTabs", 1, {339, 48, 23, 20});
        row("PlayControlBtn", "SegViewButton", "ViewTabs", 1, {316, 48, 23, 20});
        row("PlayRewindBtn", "SegViewButton", "ViewTabs", 1, {293, 48, 23, 20});
        row("PlayBeginBtn", "SegViewButton", "ViewTabs", 1, {270, 48, 23, 20});
        row("PlayPrefsBtn", "SegViewButton", "ViewTabs", 1, {599, 48, 22, 20});
        row("PlayDoneLabel", "QLabel", "ViewTabs", 1, {390, 50, 55, 16});
        row("PlayLeftLabel", "QLabel", "ViewTabs", 1, {538, 50, 55, 16});
        row("PlaySlider", "CanvasSlider", "ViewTabs", 1, {450, 52, 83, 16});
        row("EQBox", "RectangleControl", "ViewTabs", 1, {631, 35, 60, 46});
        row("Equalizer", "EqualizerCanvas", "ViewTabs", 1, {634, 37, 56, 42});
        row("MTabBar", "BevelBar", "", -1, {0, 0, 700, 24});
        row("ThumbSmTab", "ThumbToggle", "", -1, {0, 1, 22, 22});
        row("ThumbLgTab", "ThumbToggle", "", -1, {22, 1, 22, 22});
        row("BrowseTab", "PillButton", "", -1, {});
        row("FavesTab", "PillButton", "", -1, {});
        row("SearchTab", "PillButton", "", -1, {});
        row("MainToolbar", "VaroToolbar", "", -1, {});
    }
    void controls()
    {
        QFETCH(QString, cls);
        QFETCH(QString, panel);
        QFETCH(int, page);
        QFETCH(QRect, bounds);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QObject* control = w->Control(name);
        QVERIFY(control);
        // The class check goes by `inherits`, so a subclass passes. On failure it prints the real
        // class name.
        QVERIFY2(control->inherits(cls.toLatin1()), control->metaObject()->className());
        if (!panel.isEmpty()) {
            auto* pages = C<PagePanel>(panel.toLatin1());
            // The control has to sit inside that very page, not merely somewhere in the panel.
            QVERIFY(pages->Page(page)->isAncestorOf(qobject_cast<QWidget*>(control)));
        }
        if (!bounds.isNull())
            QCOMPARE(w->ControlRects().Rect(name), bounds);
        // Only SearchArrows and MediaPlayer are expected hidden; every other widget must be
        // visible in its tree on open.
        if (auto* widget = qobject_cast<QWidget*>(control))
            QCOMPARE(widget->isHidden(), name == QLatin1String("SearchArrows")
                                             || name == QLatin1String("MediaPlayer")); // hidden on open
        // Appending "x" must find nothing, which shows the lookup matches whole names rather than
        // prefixes.
        QCOMPARE(w->Control(name + QLatin1Char('x')), nullptr);
    }

    // A fresh window shows the first page of all three panels, with the player hidden, the
    // slideshow, scale-to-fit and playing flags off, both timers stopped and the time labels at
    // zero.
    void stateWhenOpen()
    {
        const MainControls& c = w->Controls();
        QCOMPARE(c.MediaTabs->Value(), 0);
        QCOMPARE(c.FileInfoPanel->Value(), 0);
        QCOMPARE(c.ViewTabs->Value(), 0);
        QVERIFY(c.MediaPlayer->isHidden());
        QVERIFY(!w->SShowToggle && !w->ScaleCheck && !w->IsMoviePlaying);
        QVERIFY(!c.SShowTimer->isActive() && !c.EQTimer->isActive());
        QCOMPARE(c.PlayDoneLabel->text(), QString("00:00:00"));
        QCOMPARE(c.PlayLeftLabel->text(), QString("00:00:00"));
        QStringList entries;
        for (QAction* a : w->MenuOf(QStringLiteral("ViewMenu"))->actions())
            entries << a->text();
        // The window's own entry appears exactly once in the View menu.
        QCOMPARE(entries.count(QStringLiteral("Varolune Main Window")), 1);
    }

    // The tabs size themselves to their captions and stand 4 pixels apart.
    void tabsPlacedFromTheirWidths()
    {
        const QRect browse = R("BrowseTab"), faves = R("FavesTab"), search = R("SearchTab");
        // ThumbLgTab ends at 22 + 22 = 44, so the first tab starts 10 pixels after the size
        // toggles.
        QCOMPARE(browse.left(), 54);
        QCOMPARE(faves.left(), browse.left() + browse.width() + 4);
        QCOMPARE(search.left(), faves.left() + faves.width() + 4);
        for (const QRect& r : {browse, faves, search})
            QCOMPARE(r.height(), 17);
    }

    // Resizing by (dw, dh) keeps every control at its anchored edges.
    void resizeFollowsAnchors_data()
    {
        // Each row holds the expected change of (left, top, width, height) when the content area
        // grows by 50 pixels in width and 40 in height.
        QTest::addColumn<QRect>("change"); // dx, dy, dw, dh per 50 wider and 40 taller
        auto row = [](const char* name, int dx, int dy, int dw, int dh) {
            QTest::newRow(name) << QRect(dx, dy, dw, dh);
        };
        // Controls anchored on both the right and bottom edges grow by (50, 40). Those anchored
        // right only shift by dx 50. Those anchored bottom only shift by dy 40, and those with a
        // zero row stay put.
        row("ViewTabs", 0, 0, 50, 40);
        row("MediaCanvas", 0, 0, 50, 40);
        row("PlayerBox", 0, 0, 50, 0);
        row("PlaySlider", 0, 0, 50, 0);
        row("ViewTabRect", 0, 0, 50, 40);
        row("MTabBar", 0, 0, 50, 0);
        row("PlayPrefsBtn", 50, 0, 0, 0);
        row("PlayLeftLabel", 50, 0, 0, 0);
        row("EQBox", 50, 0, 0, 0);
        row("Equalizer", 50, 0, 0, 0);
        row("ThumbsList", 0, 0, 0, 40);
        row("FavesLister", 0, 0, 0, 40);
        row("SearchLister", 0, 0, 0, 40);
        row("MediaTabs", 0, 0, 0, 40);
        row("SelTabRect", 0, 0, 0, 40);
        row("WinSplitter", 0, 0, 0, 40);
        row("BrNewDirBtn", 0, 40, 0, 0);
        row("BrOptionsBtn", 0, 40, 0, 0);
        row("SearchStatus", 0, 40, 0, 0);
        row("SearchArrows", 0, 40, 0, 0);
        row("HorzSplitter", 0, 40, 0, 0);
        row("FileInfoPanel", 0, 40, 0, 0);
        row("FilePropsList", 0, 40, 0, 0);
        row("FaveNotesHeader", 0, 40, 0, 0);
        row("SearchBtn", 0, 0, 0, 0);
        row("ThumbSmTab", 0, 0, 0, 0);
        row("ThumbLgTab", 0, 0, 0, 0);
    }
    void resizeFollowsAnchors()
    {
        QFETCH(QRect, change);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QRect before = w->ControlRects().Rect(name);
        w->show();
        // A target of 750 by 533 is 50 wider and 40 taller than the opening content area of 700 by
        // 493, which gives the deltas in the table.
        w->SetBounds(w->Top(), w->Left(), 750, 533);
        // A shown window resizes asynchronously, so the check waits until the central widget
        // reaches the new size.
        QTRY_COMPARE(w->centralWidget()->size(), QSize(750, 533));
        const QRect after = w->ControlRects().Rect(name);
        QCOMPARE(QRect(after.left() - before.left(), after.top() - before.top(),
                       after.width() - before.width(), after.height() - before.height()),
                 change);
        // The widget itself stands where its rectangle says.
        auto* widget = qobject_cast<QWidget*>(w->Control(name));
        // The position is mapped into the central widget because the rectangles are measured from
        // there, not from the frame.
        QCOMPARE(widget->mapTo(w->centralWidget(), QPoint(0, 0)), after.topLeft());
        QCOMPARE(widget->size(), after.size());
    }

    void cannotShrinkBelowMinimum()
    {
        w->show();
        w->resize(300, 200);
        // The content area holds at least 700 by 400 whatever size is asked for.
        QTRY_VERIFY(w->centralWidget()->width() >= 700);
        QVERIFY(w->centralWidget()->height() >= 400);
    }

    // The vertical bar drags the left pane's controls with it, and back.
    void verticalBarMoves_data()
    {
        QTest::addColumn<QString>("name");
        // Only left and width of `moved` are read; its top and height are zero and unused because
        // both must stay as they were.
        QTest::addColumn<QRect>("moved"); // left, top unchanged marker, width after +30
        auto row = [](const char* name, int left, int width) {
            QTest::newRow(name) << QString(name) << QRect(left, 0, width, 0);
        };
        for (const char* list : {"ThumbsList", "FavesLister", "SearchLister"})
            row(list, -1, 280);
        row("SearchField", 10, 232);
        row("SrchFilterMenu", 10, 259);
        row("SearchStatus", 10, 238);
        for (const char* name : {"FilePropsHeader", "FaveNotesHeader", "FilePropsList", "FaveNoteField"})
            row(name, -1, 280);
        row("ThumbsDirLabel", 42, 226);
        row("FaveDirLabel", 42, 226);
        // Right-hand buttons of the left pane shift by 30 and keep their width; SearchBtn goes
        // from 217 to 247.
        row("SearchBtn", 247, 22);
        row("BrOptionsBtn", 247, 22);
        row("FOptionsBtn", 247, 22);
        row("FSelNoteBtn", 215, 22);
        row("SearchArrows", 253, 16);
        row("MediaTabs", -1, 280);
        row("SelTabRect", -6, 285);
        // Right-pane controls start 30 further right and narrow by 30; ViewTabs goes from 259, 441
        // wide to 289, 411 wide.
        row("ViewTabs", 289, 411);
        row("MediaCanvas", 289, 411);
        row("PlayerBox", 290, 341);
        // Controls anchored to the right edge of the window stay put; PlayPrefsBtn remains at 599.
        row("PlayPrefsBtn", 599, 22);
        row("EQBox", 631, 60);
    }
    void verticalBarMoves()
    {
        QFETCH(QString, name);
        QFETCH(QRect, moved);
        const QRect before = w->ControlRects().Rect(name);
        // `MoveBar` returns the displacement it actually applied. It equals the request here
        // because 30 stays inside both minimum areas.
        QCOMPARE(w->Controls().WinSplitter->MoveBar(30), 30);
        const QRect after = w->ControlRects().Rect(name);
        QCOMPARE(after.left(), moved.left());
        QCOMPARE(after.width(), moved.width());
        QCOMPARE(after.top(), before.top());
        QCOMPARE(after.height(), before.height());
        // Moving back by the same amount must restore every rectangle exactly, with no rounding
        // drift.
        QCOMPARE(w->Controls().WinSplitter->MoveBar(-30), -30);
        QCOMPARE(w->ControlRects().Rect(name), before);
    }

    void horizontalBarMovesTheBottomPane()
    {
        const QRect list = R("ThumbsList"), button = R("BrNewDirBtn");
        // The bar moves 20 pixels down from 359. The bottom pane's top goes from 366 to 386 and
        // its height from 143 to 123, so its bottom stays at 509.
        QCOMPARE(w->Controls().HorzSplitter->MoveBar(20), 20);
        QCOMPARE(R("FileInfoPanel").top(), 386);
        QCOMPARE(R("FileInfoPanel").height(), 123);
        QCOMPARE(R("FilePropsHeader").top(), 386);
        QCOMPARE(R("FaveNotesHeader").top(), 386);
        for (const char* name : {"FilePropsList", "FaveNoteField"}) {
            // The list and note field under the 20-pixel header follow the panel: 385 + 20 = 405,
            // with height 108 - 20 = 88.
            QCOMPARE(R(name).top(), 405);
            QCOMPARE(R(name).height(), 88);
        }
        // The upper pane grows with its list, and its foot follows the bar.
        QCOMPARE(R("MediaTabs").height(), 354);
        QCOMPARE(R("ThumbsList").height(), list.height() + 20);
        QCOMPARE(R("BrNewDirBtn").top(), button.top() + 20);
    }

    // Neither side of a bar gets narrower than its minimum.
    void barsKeepMinimumAreas_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("drag");
        QTest::addColumn<int>("position");
        // A drag of -100 from 250 would reach 150, so the bar stops at 240.
        QTest::newRow("left pane at least 240") << "WinSplitter" << -100 << 240;
        // A drag of +300 from 250 would reach 550, so the bar stops at 280 to leave 420 on the
        // right.
        QTest::newRow("right pane at least 420") << "WinSplitter" << 300 << 700 - 420;
        // A drag of -300 from 359 would reach 59, so the bar stops at 265.
        QTest::newRow("upper area at least 265") << "HorzSplitter" << -300 << 265;
        // The bottom pane reaches 16 pixels below the content area (to 509).
        QTest::newRow("lower area at least 130") << "HorzSplitter" << 300 << 509 - 130;
    }
    void barsKeepMinimumAreas()
    {
        QFETCH(QString, bar);
        QFETCH(int, drag);
        QFETCH(int, position);
        auto* splitter = qobject_cast<WindowSplitter*>(w->Control(bar));
        splitter->MoveBar(drag);
        const QRect r = w->ControlRects().Rect(bar);
        // The check reads the bar's left edge for a vertical bar and its top for a horizontal one.
        QCOMPARE(splitter->IsVertical() ? r.left() : r.top(), position);
    }

    // A real drag of the vertical bar reports its displacement once it moved.
    void dragByMouse()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        WindowSplitter* bar = w->Controls().WinSplitter;
        QSignalSpy moved(bar, &WindowSplitter::SplitterMoved);
        // The press is at x 4 inside the 9-pixel-wide bar.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(4, 100));
        // The pointer stays where it is on screen while the bar follows it.
        const QPointF pointer = bar->mapToGlobal(QPointF(19, 100));
        QMouseEvent drag(QEvent::MouseMove, QPointF(19, 100), pointer, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &drag);
        // The release position is recomputed from the same global point because by then the bar
        // has followed the pointer. The old local 19 would read as a further move.
        QMouseEvent release(QEvent::MouseButtonRelease, bar->mapFromGlobal(pointer), pointer,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        // Moves may arrive as several reports, so their first arguments are summed. The second
        // argument, the off-axis displacement, must stay 0 for this vertical bar.
        int dx = 0;
        for (const QList<QVariant>& report : std::as_const(moved)) {
            QCOMPARE(report.at(1).toInt(), 0);
            dx += report.at(0).toInt();
        }
        QCOMPARE(dx, 15);
        // The list widens by the same 15 pixels, from 250 to 265.
        QCOMPARE(R("ThumbsList").width(), 265);
    }

    // A report of no move lays out and redraws nothing.
    void zeroMoveRedrawsNothing()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The short wait lets the paints from showing the window pass before counting starts.
        QTest::qWait(50);
        int paints = 0;
        struct PaintCounter : QObject {
            int& count;
            explicit PaintCounter(int& c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++count;
                // The filter only counts paint events and never consumes them, so painting itself
                // is unchanged.
                return false;
            }
        } counter(paints);
        const MainControls& c = w->Controls();
        for (QWidget* tab : {static_cast<QWidget*>(c.BrowseTab), static_cast<QWidget*>(c.ThumbSmTab)})
            tab->installEventFilter(&counter);
        const QRect list = R("ThumbsList");
        // Each call moves its bar by zero along its own axis (x for the vertical bar, y for the
        // horizontal one). The 7 on the other axis must not count as a move.
        w->WinSplitter_SplitterMoved(0, 7);
        w->HorzSplitter_SplitterMoved(7, 0);
        QCOMPARE(paints, 0);
        QCOMPARE(R("ThumbsList"), list);
    }

    void leftPageChangeResetsTheNotes()
    {
        const MainControls& c = w->Controls();
        c.MediaTabs->SetValue(1);
        // The Favorites page is set up with its note button pressed, a note typed and the notes
        // page of the bottom pane shown.
        c.FSelNoteBtn->Pressed = true;
        c.FaveNoteField->setPlainText(QStringLiteral("a note"));
        c.FileInfoPanel->SetValue(1);
        // Leaving Favorites releases the button, empties the note and puts the properties page
        // back in front.
        c.MediaTabs->SetValue(0);
        QVERIFY(!c.FSelNoteBtn->Pressed);
        QVERIFY(c.FaveNoteField->toPlainText().isEmpty());
        QCOMPARE(c.FileInfoPanel->Value(), 0);
    }

    // The right pane's pages with nothing loaded: the player page disables the
    // transport and empties the properties; the picture page stops the player
    // and hides the empty view.
    void rightPageChangeWithNothingLoaded()
    {
        const MainControls& c = w->Controls();
        c.FilePropsList->AddRow(QStringLiteral("Name:"), QStringLiteral("x.jpg"));
        c.ViewTabs->SetValue(1);
        QVERIFY(!c.PlayerBox->isEnabled());
        QVERIFY(!c.EQBox->isEnabled());
        QVERIFY(!c.PlaySlider->isHidden());
        QVERIFY(c.PlaySlider->isEnabled());  // never disabled: it must get its release
        QVERIFY(c.MediaCanvas->isHidden());
        // The player page with nothing loaded clears the properties list filled above.
        QCOMPARE(c.FilePropsList->rowCount(), 0);

        c.FilePropsList->AddRow(QStringLiteral("Name:"), QStringLiteral("x.jpg"));
        // The stop count is read before the switch so that exactly one stop can be checked.
        const int stops = c.MediaPlayer->StopCount();
        c.ViewTabs->SetValue(0);
        QCOMPARE(c.MediaPlayer->StopCount(), stops + 1);
        QVERIFY(c.PlaySlider->isHidden());
        QVERIFY(c.MediaCanvas->isHidden());
        QCOMPARE(c.FilePropsList->rowCount(), 0);
    }

    // With a picture in the view but its file deleted, the picture page
    // shows the view and leaves the properties as they were.
    void pictureShownKeepsPropertiesOfAMissingFile()
    {
        const MainControls& c = w->Controls();
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        c.MediaCanvas->SetPicture(picture);
        // The shown file points at a path that does not exist.
        w->selmediafile = QStringLiteral("/nonexistent/deleted.jpg");
        // The player page comes first so that the later switch back to the picture page is a real
        // page change.
        c.ViewTabs->SetValue(1);
        // The row is added after the player page emptied the list, so its survival shows the
        // picture page left the properties alone.
        c.FilePropsList->AddRow(QStringLiteral("Name:"), QStringLiteral("deleted.jpg"));
        c.ViewTabs->SetValue(0);
        QVERIFY(!c.MediaCanvas->isHidden());
        QCOMPARE(c.FilePropsList->rowCount(), 1);
    }

    void activeAndInactiveLooks()
    {
        const MainControls& c = w->Controls();
        // Each event is sent twice to show that a repeated deactivate, and later a repeated
        // activate, give the same colours rather than darkening or lightening further.
        for (int twice = 0; twice < 2; ++twice) {
            w->Event_Deactivate();
            QCOMPARE(w->BackColor(), QColor(238, 238, 238));
            QCOMPARE(c.ViewTabRect->FillColor(), QColor(204, 204, 204));
            QCOMPARE(c.MTabBar->TopColor, QColor(238, 238, 238));
            QCOMPARE(c.MTabBar->BottomColor, QColor(187, 187, 187));
            QCOMPARE(c.ThumbSmTab->LineColor, QColor(187, 187, 187));
            QCOMPARE(c.ThumbLgTab->LineColor, QColor(187, 187, 187));
        }
        for (int twice = 0; twice < 2; ++twice) {
            w->Event_Activate();
            QCOMPARE(w->BackColor(), QColor(221, 221, 221));
            QCOMPARE(c.ViewTabRect->FillColor(), QColor(187, 187, 187));
            // The bar's top colour is the same in both looks; only its bottom colour and the other
            // fills change.
            QCOMPARE(c.MTabBar->TopColor, QColor(238, 238, 238));
            QCOMPARE(c.MTabBar->BottomColor, QColor(153, 153, 153));
            QCOMPARE(c.ThumbSmTab->LineColor, QColor(153, 153, 153));
        }
    }

    // Another window coming to the front makes the main window look inactive
    // and store its bounds; coming back restores the active look.
    void anotherWindowInFront()
    {
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(w->BackColor(), QColor(221, 221, 221));
        // The stored width is zeroed so that storing it on deactivation can be seen.
        VaroGlobals::varowidth = 0;
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(w->BackColor(), QColor(238, 238, 238));
        QCOMPARE(w->Controls().ViewTabRect->FillColor(), QColor(204, 204, 204));
        // Losing the front stores the window's current width in the global setting.
        QCOMPARE(VaroGlobals::varowidth, w->Width());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(w->BackColor(), QColor(221, 221, 221));
    }
};

VARO_TEST_MAIN(TestMainWindowLayout)
#include "test_mainwindow_layout.moc"
