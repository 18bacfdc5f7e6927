// The preferences window: what it shows of the globals (values out of
// range included), what Save stores and tells the main window in message
// 301, the ways out that store nothing, and clearing the thumbnail cache.
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "browser/thumbs/thumbcache.h"
#include "favourites/qfdatacaster.h"
#include "mainwindow/maincontrols.h"
#include "mainwindow/varolune.h"
#include "settings/prefswin.h"
#include "settings/settingsframe.h"
#include "ui/controls/canvasslider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>

using namespace VaroGlobals;

namespace {
struct Received {
    int code;
    QVariantList data;
    int thumbsThen;  // varothumbs as the receiver saw it
};

class Receiver : public QFDataReceiver {
public:
    QList<Received> got;
    // Each message is appended to got as it is delivered. An empty list means the window sent
    // nothing, and a size of 1 means exactly one message.
    void QFDataReceive(int code, const QVariantList& data) override
    {
        // varothumbs is read at delivery time, not after the test's click returns, which is what
        // makes thumbsThen worth comparing.
        got << Received{code, data, varothumbs};
    }
};

// Opens the preferences through the same entry point the app uses, then returns the first visible
// PrefsWin among the top-level widgets, or nullptr if none is shown; soundPageAndShowingAgain
// expects a second call, made while the window is open, to return that same window.
PrefsWin* OpenWindow()
{
    MShowPrefs();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* win = qobject_cast<PrefsWin*>(w); win && win->isVisible())
            return win;
    return nullptr;
}

// Reads the six globals in the order of the data columns, so a whole row compares in one QCOMPARE.
QList<int> Globals()
{
    return {varotimer, varosavewin, varothumbs, varovolume, varobass, varotreble};
}
} // namespace

class TestPrefsWin : public QObject {
    Q_OBJECT
    Receiver m_receiver;

private Q_SLOTS:
    // SetPrefDefaults puts the globals back to {5, 1, 1, 128, 0, 0} before each test, which
    // waysOutStoreNothing relies on. The receiver's list is emptied before it listens, so no
    // earlier test's message is counted.
    void init()
    {
        SetPrefDefaults();
        m_receiver.got.clear();
        QFDataCaster::AddListener(&m_receiver);
    }
    // The listener is removed first, so nothing sent while windows close reaches got. Flushing
    // DeferredDelete then destroys the closed windows, so the next test's OpenWindow cannot find a
    // leftover PrefsWin.
    void cleanup()
    {
        QFDataCaster::RemoveListener(&m_receiver);
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // How a global maps to a control: the interval menu's index is varotimer minus 5, RevertCheck
    // is checked for any varosavewin other than 1, ThbSizeMenu's index is varothumbs, and the
    // sliders show their values, each clamped into its control's range.
    void showsTheGlobals_data()
    {
        QTest::addColumn<QList<int>>("globals");  // timer, savewin, thumbs, volume, bass, treble
        QTest::addColumn<QList<int>>("shown");    // interval index, checked, thumbs index, sliders
        QTest::newRow("defaults") << QList<int>{5, 1, 1, 128, 0, 0} << QList<int>{0, 0, 1, 128, 0, 0};
        // Timer 20 gives index 15, the highest; savewin 0 checks the box; bass and treble sit at
        // the ends of their range.
        QTest::newRow("set values") << QList<int>{20, 0, 0, 0, -256, 256} << QList<int>{15, 1, 0, 0, -256, 256};
        QTest::newRow("any rule but 1 is checked") << QList<int>{12, 7, 1, 255, 100, -100}
                                                   << QList<int>{7, 1, 1, 255, 100, -100};
        // Each value is clamped from above: timer 3600 stops at 20 (index 15), thumbs 5 at index
        // 1, volume 999 at 255, and bass 4000 and treble 300 at 256. Savewin 1 still leaves the
        // box unchecked.
        QTest::newRow("hand-edited, too high") << QList<int>{3600, 1, 5, 999, 4000, 300}
                                               << QList<int>{15, 0, 1, 255, 256, 256};
        // Clamped from below: timer 1 to 5 (index 0), thumbs -3 to index 0, volume -5 to 0, and
        // bass and treble to -256.
        QTest::newRow("hand-edited, too low") << QList<int>{1, 1, -3, -5, -4000, -300}
                                              << QList<int>{0, 0, 0, 0, -256, -256};
    }

    // The controls show the globals, each within its own range, on the
    // General page; the sliders' tool tips give their values.
    void showsTheGlobals()
    {
        QFETCH(QList<int>, globals);
        QFETCH(QList<int>, shown);
        // Written straight into the globals before the window opens, in the same order as the row.
        int* targets[] = {&varotimer, &varosavewin, &varothumbs, &varovolume, &varobass, &varotreble};
        for (int i = 0; i < 6; ++i)
            *targets[i] = globals.at(i);
        PrefsWin* win = OpenWindow();
        // The General page is tab 0, and it is the page shown on opening.
        QCOMPARE(win->PrefsTabs->currentIndex(), 0);
        QCOMPARE(win->SSIntMenu->currentIndex(), shown.at(0));
        // The item's text is the interval itself, index plus 5, so index 15 reads "20".
        QCOMPARE(win->SSIntMenu->currentText(), QString::number(shown.at(0) + 5));
        // int(bool) turns the check state into the 0 or 1 the row holds.
        QCOMPARE(int(win->RevertCheck->isChecked()), shown.at(1));
        QCOMPARE(win->ThbSizeMenu->currentIndex(), shown.at(2));
        const CanvasSlider* sliders[] = {win->AVolSlider, win->ABassSlider, win->ATrebleSlider};
        for (int i = 0; i < 3; ++i) {
            // value is read as a field of CanvasSlider; the tool tip must carry the same number as
            // text.
            QCOMPARE(sliders[i]->value, shown.at(3 + i));
            QCOMPARE(sliders[i]->toolTip(), QString::number(shown.at(3 + i)));
        }
        // Visibility tells the pages apart: the interval menu is on General and the volume slider
        // on Sound, so only the first is visible.
        QVERIFY(win->SSIntMenu->isVisible());
        QVERIFY(!win->AVolSlider->isVisible());
    }

    // The three flags are volume, bass and treble, in that order. Each is 1 only when the stored
    // value differs from the one before Save; interval, revert and thumbnail changes raise no
    // flag.
    void saveStoresAndTells_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("globals");  // timer, savewin, thumbs, volume, bass, treble
        QTest::addColumn<QVariantList>("flags");
        const QVariantList none{0, 0, 0};
        // Even with nothing changed, Save sends 301 once, with all three flags 0.
        QTest::newRow("nothing") << "" << QList<int>{5, 1, 1, 128, 0, 0} << none;
        QTest::newRow("interval 20") << "interval" << QList<int>{20, 1, 1, 128, 0, 0} << none;
        // Checking RevertCheck stores varosavewin 0.
        QTest::newRow("revert") << "revert" << QList<int>{5, 0, 1, 128, 0, 0} << none;
        QTest::newRow("small thumbnails") << "thumbs" << QList<int>{5, 1, 0, 128, 0, 0} << none;
        QTest::newRow("volume") << "volume" << QList<int>{5, 1, 1, 40, 0, 0} << QVariantList{1, 0, 0};
        QTest::newRow("bass") << "bass" << QList<int>{5, 1, 1, 128, -200, 0} << QVariantList{0, 1, 0};
        QTest::newRow("treble") << "treble" << QList<int>{5, 1, 1, 128, 0, 256} << QVariantList{0, 0, 1};
        // The slider goes to 3 and back to 128, the value it started at, so volume stays 128 and
        // its flag stays 0: the flag compares values, not slider moves.
        QTest::newRow("volume away and back") << "volume back" << QList<int>{5, 1, 1, 128, 0, 0} << none;
        QTest::newRow("everything") << "all" << QList<int>{20, 0, 0, 40, -200, 256} << QVariantList{1, 1, 1};
    }

    // Save stores the globals, then sends 301 with three Integer flags (the
    // receiver already sees the new globals), then closes the window.
    void saveStoresAndTells()
    {
        QFETCH(QString, change);
        QFETCH(QList<int>, globals);
        QFETCH(QVariantList, flags);
        PrefsWin* win = OpenWindow();
        // The QPointer goes null when the window is deleted, which is how the end of the test sees
        // that Save closed it.
        QPointer<PrefsWin> alive(win);
        // "all" makes every change below except "volume back", whose two moves would undo the 40.
        const bool all = change == QLatin1String("all");
        if (all || change == QLatin1String("interval"))
            win->SSIntMenu->setCurrentIndex(15);
        if (all || change == QLatin1String("revert"))
            win->RevertCheck->setChecked(true);
        if (all || change == QLatin1String("thumbs"))
            win->ThbSizeMenu->setCurrentIndex(0);
        if (all || change == QLatin1String("volume"))
            win->AVolSlider->SetValue(40);
        if (change == QLatin1String("volume back")) {
            win->AVolSlider->SetValue(3);
            win->AVolSlider->SetValue(128);
        }
        if (all || change == QLatin1String("bass"))
            win->ABassSlider->SetValue(-200);
        if (all || change == QLatin1String("treble"))
            win->ATrebleSlider->SetValue(256);
        QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
        QCOMPARE(Globals(), globals);
        QCOMPARE(m_receiver.got.size(), 1);
        QCOMPARE(m_receiver.got.first().code, 301);
        QCOMPARE(m_receiver.got.first().data, flags);
        // Beyond the values compared above, each flag must be held as an Int in its QVariant.
        for (const QVariant& flag : m_receiver.got.first().data)
            QCOMPARE(flag.typeId(), QMetaType::Int);
        // The receiver saw the new thumbnail size, so the globals were stored before 301 was sent.
        QCOMPARE(m_receiver.got.first().thumbsThen, globals.at(2));
        // Deletion is deferred; flushing deferred deletes makes it happen before alive is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }

    // With the main window listening, the new thumbnail size reaches its
    // three lists before the window closes.
    void saveResizesTheMainWindowsLists()
    {
        // The main window listens alongside the test receiver, so Save's 301 also reaches it.
        Varolune w;
        QFDataCaster::AddListener(&w);
        // The three lists are taken from the main window's controls before Save.
        const ThumbBrowser* lists[] = {w.Controls().ThumbsList, w.Controls().FavesLister,
                                       w.Controls().SearchLister};
        PrefsWin* win = OpenWindow();
        win->ThbSizeMenu->setCurrentIndex(0);
        win->SaveBtn->click();
        // w stops listening before the checks and before it is destroyed at the end of the test.
        QFDataCaster::RemoveListener(&w);
        for (const ThumbBrowser* list : lists)
            QCOMPARE(list->verticalHeader()->defaultSectionSize(), 42);
    }

    // The preferences, update and news windows open centred on the screen
    // that holds the main window, whole inside its available area, wherever
    // the main window stands.
    void settingsWindowsOpenCentred_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("preferences") << "prefs";
        QTest::newRow("update check") << "updates";
        QTest::newRow("news feed") << "news";
    }
    void settingsWindowsOpenCentred()
    {
        QFETCH(QString, window);
        Varolune w;
        // The main window is placed and shown first, since the opened window must be centred on
        // the screen that holds it.
        w.SetBounds(60, 300, 700, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (window == QLatin1String("prefs"))
            MShowPrefs();
        else if (window == QLatin1String("updates"))
            MShowUpdates();
        else
            MShowENews();
        QWidget* opened = nullptr;
        // Each of the three windows is a SettingsFrame; the last visible one among the top-level
        // widgets is taken.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsFrame*>(top) && top->isVisible())
                opened = top;
        QVERIFY(opened);
        // The frame is checked only after the window is exposed, so it has been placed.
        QVERIFY(QTest::qWaitForWindowExposed(opened));
        // availableGeometry leaves out areas the platform reserves, such as panels, and the whole
        // frame must stay clear of them.
        const QRect desk = w.screen()->availableGeometry();
        const QRect frame = opened->frameGeometry();
        // On failure the message prints the frame as x,y and width by height.
        QVERIFY2(desk.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                 .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        // One pixel either way allows for halving an odd difference in size.
        QVERIFY(qAbs(frame.center().x() - desk.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - desk.center().y()) <= 1);
    }

    // A value out of range that Save did not touch is stored within range:
    // what the controls showed is what is kept.
    void saveKeepsShownValuesInRange()
    {
        // Volume 999 shows as 255 and timer 60 as interval 20. Save stores the shown values, so
        // both globals change although no control was touched.
        varovolume = 999;
        varotimer = 60;
        PrefsWin* win = OpenWindow();
        win->SaveBtn->click();
        QCOMPARE(varovolume, 255);
        QCOMPARE(varotimer, 20);
        // The volume flag is 1 because 255 differs from the 999 held before Save; the timer has no
        // flag of its own.
        QCOMPARE(m_receiver.got.first().data, (QVariantList{1, 0, 0}));
    }

    void waysOutStoreNothing_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Ctrl+W") << "ctrl-w";
        QTest::newRow("close box") << "close";
    }

    void waysOutStoreNothing()
    {
        QFETCH(QString, gesture);
        PrefsWin* win = OpenWindow();
        QPointer<PrefsWin> alive(win);
        // The window must be active for the key clicks below to reach it.
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        // Every control is moved off its default first, so any value that got stored would show in
        // the globals.
        win->SSIntMenu->setCurrentIndex(9);
        win->RevertCheck->setChecked(true);
        win->ThbSizeMenu->setCurrentIndex(0);
        win->AVolSlider->SetValue(1);
        win->ABassSlider->SetValue(2);
        win->ATrebleSlider->SetValue(3);
        // There are four ways out: the Cancel button, Escape, Ctrl+W, and close() as for the close
        // box.
        if (gesture == QLatin1String("cancel"))
            QTest::mouseClick(win->CancelBtn, Qt::LeftButton);
        else if (gesture == QLatin1String("escape"))
            QTest::keyClick(win, Qt::Key_Escape);
        else if (gesture == QLatin1String("ctrl-w"))
            QTest::keyClick(win, Qt::Key_W, Qt::ControlModifier);
        else
            win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        // The globals still hold init's defaults, and no message was sent.
        QCOMPARE(Globals(), (QList<int>{5, 1, 1, 128, 0, 0}));
        QVERIFY(m_receiver.got.isEmpty());
    }

    // Return presses Save.
    void returnSaves()
    {
        PrefsWin* win = OpenWindow();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        // Only the thumbnail size changes, so varothumbs 0 shows that the store took place.
        win->ThbSizeMenu->setCurrentIndex(0);
        QTest::keyClick(win, Qt::Key_Return);
        QCOMPARE(varothumbs, 0);
        QCOMPARE(m_receiver.got.size(), 1);
    }

    // Return and Escape in an open pop-up menu belong to the menu: it closes
    // (Return choosing the item under the cursor), the window stays open and
    // the edits on both pages stay; with no pop-up open, Return saves them.
    void popUpKeysStayInThePopUp_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("chosen");  // the menu's index afterwards
        QTest::newRow("interval, Return") << "interval" << int(Qt::Key_Return) << 1;
        QTest::newRow("interval, Enter") << "interval" << int(Qt::Key_Enter) << 1;
        QTest::newRow("interval, Escape") << "interval" << int(Qt::Key_Escape) << 0;
        QTest::newRow("size, Return") << "size" << int(Qt::Key_Return) << 1;
        QTest::newRow("size, Escape") << "size" << int(Qt::Key_Escape) << 0;
    }
    void popUpKeysStayInThePopUp()
    {
        QFETCH(QString, menu);
        QFETCH(int, key);
        QFETCH(int, chosen);
        // Thumbs 0 puts the size menu at index 0, as the default timer 5 does for the interval
        // menu. So Down moves either menu to index 1, and Escape leaves it at 0.
        varothumbs = 0;
        PrefsWin* win = OpenWindow();
        QPointer<PrefsWin> alive(win);
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        // These edits are on the General and Sound pages, and they must survive the pop-up keys.
        win->RevertCheck->setChecked(true);
        win->AVolSlider->SetValue(7);
        QComboBox* popUp = menu == QLatin1String("interval") ? win->SSIntMenu : win->ThbSizeMenu;
        QCOMPARE(popUp->currentIndex(), 0);
        popUp->setFocus();
        popUp->showPopup();
        // The pop-up appears through the event loop, so the test waits for it.
        QTRY_VERIFY(QApplication::activePopupWidget());
        // Keys go to the pop-up's focus widget, where a user's keys would go, not to the window.
        QWidget* list = QApplication::activePopupWidget()->focusWidget();
        QVERIFY(list);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key(key));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Deferred deletes are flushed, so a window that had closed on the key would already be
        // gone when alive is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        QVERIFY(win->isVisible());
        QVERIFY(m_receiver.got.isEmpty());
        QCOMPARE(popUp->currentIndex(), chosen);
        QVERIFY(win->RevertCheck->isChecked());
        QCOMPARE(win->AVolSlider->value, 7);

        // With the pop-up closed, Return on the menu reaches the window and saves: the checked box
        // stores savewin 0, and the slider's 7 is kept.
        QTest::keyClick(popUp, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        QCOMPARE(m_receiver.got.size(), 1);
        QCOMPARE(varosavewin, 0);
        QCOMPARE(varovolume, 7);
    }

    // The player's options button sets the panel to 1: the Sound page shows,
    // and the same window keeps its edits when shown again.
    void soundPageAndShowingAgain()
    {
        PrefsWin* win = OpenWindow();
        // The size menu is edited, then the window switches to tab 1, the Sound page.
        win->ThbSizeMenu->setCurrentIndex(0);
        win->PrefsTabs->setCurrentIndex(1);
        // Showing the preferences again while the window is open brings back this same window
        // without resetting it from the globals: the size menu keeps index 0 though varothumbs is
        // still 1.
        MShowPrefs();
        QCOMPARE(OpenWindow(), win);
        QVERIFY(win->AVolSlider->isVisible());
        QVERIFY(win->ATrebleSlider->isVisible());
        QVERIFY(!win->SSIntMenu->isVisible());
        QCOMPARE(win->ThbSizeMenu->currentIndex(), 0);
        // Moving a slider changes its tip only.
        win->ABassSlider->SetValue(-256);
        QCOMPARE(win->ABassSlider->toolTip(), QStringLiteral("-256"));
        // Globals change only on Save, and no message is sent before then.
        QCOMPARE(varobass, 0);
        QVERIFY(m_receiver.got.isEmpty());
    }

    // "Cancel" in the question leaves the cache; "Clear Cache" empties it
    // and the window stays open with its edits.
    void clearingTheCache()
    {
        // A cache database is made in the prefs folder with one thumbnail in it, so clearing has
        // something to remove.
        const QString prefs = PrefsFolder();
        QDir().mkpath(prefs);
        VaroThumbCache::CreateDB(PrefsFolderItem(QString::fromLatin1(ThumbCacheFileName)));
        // The picture is saved in the sandboxed home; CreateThumb must give a non-null result for
        // it.
        const QString picture = TestUtils::SandboxHome() + QStringLiteral("/red.png");
        QImage red(120, 80, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        QVERIFY(!VaroThumbCache::CreateThumb(picture, QStringLiteral("image")).isNull());
        QCOMPARE(VaroThumbCache::LookupMany({picture}).size(), 1);

        PrefsWin* win = OpenWindow();
        win->SSIntMenu->setCurrentIndex(3);
        // Button index 1 is "Cancel" in the button list checked below.
        TestUtils::AlertRecorder alerts(1);  // "Cancel"
        win->ClearCacheBtn->click();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().kind, Platform::AlertRecord::Choice);
        QCOMPARE(alerts.alerts.first().message,
                 QStringLiteral("Are you sure you want to clear your Thumbnail Cache?"));
        QCOMPARE(alerts.alerts.first().explanation,
                 QStringLiteral("Clearing the cache will force all new thumbnails to load in the file browser."));
        QCOMPARE(alerts.alerts.first().buttons, (QStringList{"Clear Cache", "Cancel"}));
        // After Cancel the thumbnail is still found.
        QCOMPARE(VaroThumbCache::LookupMany({picture}).size(), 1);

        // Index 0 is "Clear Cache"; the same question is asked again.
        alerts.SetAnswer(0);  // "Clear Cache"
        win->ClearCacheBtn->click();
        QCOMPARE(alerts.alerts.size(), 2);
        QVERIFY(VaroThumbCache::LookupMany({picture}).isEmpty());
        // The entries are gone, but the cache folder itself still exists.
        QVERIFY(QFileInfo(VaroThumbCache::CacheFolder()).isDir());
        QVERIFY(win->isVisible());
        QCOMPARE(win->SSIntMenu->currentIndex(), 3);
        // Closing with Cancel afterwards does not bring the thumbnail back.
        win->CancelBtn->click();
        QVERIFY(VaroThumbCache::LookupMany({picture}).isEmpty());
    }
};

VARO_TEST_MAIN(TestPrefsWin)
#include "test_prefswin.moc"
