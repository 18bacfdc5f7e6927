// The About window, the media-components notice, the settings window frames
// and the openers that show them one at a time.
#include "testutils/testmain.h"
#include "testutils/alertrecorder.h"

#include "app/aboutwin.h"
#include "app/menubuilder.h"
#include "app/qtcheck.h"
#include "app/varoglobals.h"
#include "app/weblabel.h"
#include "app/windowmenuitem.h"
#include "app/windowopeners.h"
#include "platform/quit.h"
#include "platform/weblinks.h"
#include "settings/optionswin.h"
#include "settings/prefswin.h"
#include "settings/updatewin.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>

namespace {
// Gives one string for each menu that VaroGlobals::WindowMenus returns: the texts of its items
// joined by commas. A menu with no items gives an empty string, so {"", "", ""} means three window
// menus that list nothing.
QStringList WindowMenuTitles()
{
    QStringList all;
    for (QMenu* menu : VaroGlobals::WindowMenus()) {
        QStringList titles;
        for (QAction* a : menu->actions())
            titles << a->text();
        all << titles.join(QLatin1Char(','));
    }
    return all;
}

// Finds the visible top-level widgets that qobject_cast to W. A window that is closed but not yet
// deleted is hidden, so it is not counted.
template <class W>
QList<W*> Open()
{
    QList<W*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* match = qobject_cast<W*>(w); match && match->isVisible())
            found << match;
    }
    return found;
}

// Runs pending deferred deletions before other queued events, so checks made after a close see the
// state once closed windows are really gone.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

using Opener = void (*)();
} // namespace
// Lets a QTest data column hold a plain function pointer, so each row can name the opener it
// tests.
Q_DECLARE_METATYPE(Opener)

class TestSmallWindows : public QObject {
    Q_OBJECT
    QList<QUrl> m_opened;

private Q_SLOTS:
    // Web links are caught by a hook that records each address and reports success, so no browser
    // opens. A quit request left by an earlier test is cleared.
    void init()
    {
        m_opened.clear();
        Platform::SetOpenUrlHook([this](const QUrl& url) { m_opened << url; return true; });
        Platform::ResetQuitRequest();
    }
    // Every test must leave all window menus empty once its windows are closed and deleted. A
    // window that stays listed after it is gone therefore fails the test that opened it.
    void cleanup()
    {
        QApplication::closeAllWindows();
        Settle();
        Platform::SetOpenUrlHook({});
        QCOMPARE(WindowMenuTitles(), (QStringList{"", "", ""}));
    }

    // The second call opens no second window. Equal minimum and maximum sizes mean the window
    // cannot be resized. After a close and Settle, the next call builds a new window, so the
    // pointer differs from the closed one.
    void aboutIsOneWindowListedWhileOpen()
    {
        VaroGlobals::MShowAbout();
        VaroGlobals::MShowAbout();
        QCOMPARE(Open<AboutWin>().size(), 1);
        AboutWin* about = Open<AboutWin>().first();
        QCOMPARE(about->windowTitle(), QStringLiteral("About Varolune"));
        QCOMPARE(about->size(), QSize(380, 215));
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QCOMPARE(about->AboutVersLabel->text(), QStringLiteral("Version 4.5 by Quillfen"));
        QCOMPARE(WindowMenuTitles(), QStringList(3, QStringLiteral("About Varolune")));
        about->grab().save(QStringLiteral("/tmp/h6-about.png"));

        about->close();
        Settle();
        QVERIFY(Open<AboutWin>().isEmpty());
        QCOMPARE(WindowMenuTitles(), (QStringList{"", "", ""}));
        VaroGlobals::MShowAbout();
        QCOMPARE(Open<AboutWin>().size(), 1);
        QVERIFY(Open<AboutWin>().first() != about);
    }

    // Ctrl+W and a click on the window or its version line close the window. W without Ctrl does
    // not. A click on the address does not close the window either; it opens the address instead.
    void aboutClosesOnCtrlWAndClick_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Ctrl+W") << "ctrl-w" << true;
        QTest::newRow("w alone") << "w" << false;
        QTest::newRow("click on the window") << "click" << true;
        QTest::newRow("click on the version line") << "click-label" << true;
        QTest::newRow("click on the address") << "click-link" << false;
    }

    void aboutClosesOnCtrlWAndClick()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, closes);
        VaroGlobals::MShowAbout();
        AboutWin* about = Open<AboutWin>().first();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        if (gesture == QLatin1String("ctrl-w"))
            QTest::keyClick(about, Qt::Key_W, Qt::ControlModifier);
        else if (gesture == QLatin1String("w"))
            QTest::keyClick(about, Qt::Key_W);
        else if (gesture == QLatin1String("click"))
            QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 60));
        else if (gesture == QLatin1String("click-label"))
            QTest::mouseClick(about->AboutVersLabel, Qt::LeftButton);
        else
            QTest::mouseClick(about->QFWebLabel, Qt::LeftButton);
        Settle();
        // The close is checked twice: in the open windows, and in the first window menu's entry.
        QCOMPARE(Open<AboutWin>().isEmpty(), closes);
        QCOMPARE(WindowMenuTitles().first().isEmpty(), closes);
    }

    // Each press opens the product page once; the pointer over the address
    // underlines it without changing its colour.
    void aboutLinkOpensProductPage()
    {
        VaroGlobals::MShowAbout();
        AboutWin* about = Open<AboutWin>().first();
        WebLabel* link = about->QFWebLabel;
        // The label shows the address without its trailing slash, so the slash is added before
        // comparing it with the maker's product page.
        QCOMPARE(link->text() + QLatin1Char('/'), Platform::MakerUrl(QStringLiteral("/varolune/")).toString());
        const QColor colour = link->palette().color(QPalette::WindowText);
        QCOMPARE(colour, QColor(0, 68, 153));
        QTest::mouseClick(link, Qt::LeftButton);
        QTest::mouseClick(link, Qt::LeftButton);
        // Two clicks give two recorded openings through the hook set in init, so presses are
        // neither lost nor merged.
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.first().path(), QStringLiteral("/varolune/"));

        // An enter event turns the underline on and a leave event turns it off. The palette colour
        // read before is compared again, so hovering must not recolour the text.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(link, &enter);
        QVERIFY(link->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), colour);
    }

    // Each row gives the opener, the window title it must show and the size of its content area
    // under the menu bar.
    void settingsWindowsOpenOnce_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("content");
        QTest::newRow("preferences") << Opener(&VaroGlobals::MShowPrefs) << "Preferences" << QSize(400, 190);
        QTest::newRow("updates") << Opener(&VaroGlobals::MShowUpdates) << "Check for Updates" << QSize(314, 148);
        QTest::newRow("news") << Opener(&VaroGlobals::MShowENews) << "RSS News Feed" << QSize(354, 146);
    }

    // Opening twice gives one window with its title and content size under
    // the basic bar; it is listed while open; Ctrl+W closes it; the next
    // command makes a new one.
    void settingsWindowsOpenOnce()
    {
        QFETCH(Opener, open);
        QFETCH(QString, title);
        QFETCH(QSize, content);
        open();
        open();
        // SettingsFrame matches all three kinds, so a second window of any settings kind would
        // make the count 2.
        QList<SettingsFrame*> frames = Open<SettingsFrame>();
        QCOMPARE(frames.size(), 1);
        SettingsFrame* frame = frames.first();
        QCOMPARE(frame->windowTitle(), title);
        // The content's size is checked rather than the frame's, because the frame adds the basic
        // menu bar above the content.
        QCOMPARE(frame->Content()->size(), content);
        QCOMPARE(frame->minimumSize(), frame->maximumSize());
        // The frame carries the basic bar: it has a View menu and a Print item that is disabled.
        QVERIFY(MenuBuild::FindMenu(frame->menuBar(), QStringLiteral("ViewMenuB")));
        QVERIFY(!MenuBuild::FindItem(frame->menuBar(), QStringLiteral("FilePrint"))->isEnabled());
        QCOMPARE(WindowMenuTitles(), QStringList(3, title));

        // Ctrl+W goes to the active window, so the frame is activated and waited for before the
        // key is sent.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::keyClick(frame, Qt::Key_W, Qt::ControlModifier);
        Settle();
        QVERIFY(Open<SettingsFrame>().isEmpty());
        // After the close, the same opener builds a fresh window instead of finding none.
        open();
        QCOMPARE(Open<SettingsFrame>().size(), 1);
    }

    // The commands of the basic bar reach the openers: About from the
    // preferences window's Help menu, and Preferences... there brings the
    // same window forward.
    void basicBarCommandsOpenWindows()
    {
        VaroGlobals::MShowPrefs();
        PrefsWin* prefs = Open<PrefsWin>().first();
        // Preferences... from inside the preferences window keeps a single preferences window.
        MenuBuild::FindItem(prefs->menuBar(), QStringLiteral("EditPrefs"))->trigger();
        QCOMPARE(Open<PrefsWin>().size(), 1);
        MenuBuild::FindItem(prefs->menuBar(), QStringLiteral("AboutItem"))->trigger();
        QCOMPARE(Open<AboutWin>().size(), 1);
        // The second window menu lists both windows in the order they were opened, joined by
        // commas.
        QCOMPARE(WindowMenuTitles().at(1), QStringLiteral("Preferences,About Varolune"));
        MenuBuild::FindItem(prefs->menuBar(), QStringLiteral("TechItem"))->trigger();
        // The support item opens its page through the hook, and exactly once: the hook recorded no
        // other address in this test.
        QCOMPARE(m_opened, QList<QUrl>{Platform::MakerUrl(QStringLiteral("/varolune/support.php"))});
        QCOMPARE(Open<PrefsWin>().size(), 1);
    }

    // Copy and Paste of the basic bar reach the focused text field.
    void basicBarCopiesAndPastesText()
    {
        VaroGlobals::MShowPrefs();
        PrefsWin* prefs = Open<PrefsWin>().first();
        // The field is a child of the content area, so it closes with the window in cleanup.
        auto* field = new QLineEdit(QStringLiteral("kept text"), prefs->Content());
        field->show();
        // Focus only reaches the field once its window is active, and Copy and Paste act on the
        // focused field.
        prefs->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(prefs));
        field->setFocus();
        field->selectAll();
        MenuBuild::FindItem(prefs->menuBar(), QStringLiteral("EditCopy"))->trigger();
        // Clearing between Copy and Paste shows that the text comes back from the clipboard, not
        // from the field.
        field->clear();
        MenuBuild::FindItem(prefs->menuBar(), QStringLiteral("EditPaste"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("kept text"));
    }

    // A confirmed page setup is kept and the next one starts from it; a
    // cancelled one changes nothing.
    void pageSetupKeptOnlyWhenConfirmed()
    {
        // The hook stands in for the dialog. It records the orientation the printer starts with,
        // sets landscape with 36-point margins, and returns whether the setup is confirmed.
        QList<QPageLayout::Orientation> seen;
        bool confirm = true;
        VaroGlobals::SetPageSetupHook([&](QPrinter& printer) {
            seen << printer.pageLayout().orientation();
            printer.setPageOrientation(QPageLayout::Landscape);
            printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
            return confirm;
        });
        // Cleared, so the first setup starts from the printer's defaults and what is kept comes
        // only from the hook's changes.
        VaroGlobals::PageSettings.clear();
        VaroGlobals::MShowPSetup();
        const QString kept = VaroGlobals::PageSettings;
        // The kept string is built from the printer's state after the hook, so it names landscape
        // and ends with the four 36-point margins.
        QVERIFY(kept.contains(QLatin1String("landscape")));
        QVERIFY(kept.endsWith(QLatin1String("36,36,36,36")));

        confirm = false;
        // With a known setting stored, a cancelled setup must leave this string unchanged.
        // Portrait as the last orientation seen shows that the dialog started from the stored
        // setting, not from the earlier landscape one.
        VaroGlobals::PageSettings = QStringLiteral("595,842;portrait;10,10,10,10");
        VaroGlobals::MShowPSetup();
        QCOMPARE(VaroGlobals::PageSettings, QStringLiteral("595,842;portrait;10,10,10,10"));
        QCOMPARE(seen.last(), QPageLayout::Portrait);
        VaroGlobals::SetPageSetupHook({});
    }

    // The notice has a fixed 320 by 184 size and no close button. Its texts and the download
    // page's path are checked.
    void noticeShowsItsTexts()
    {
        QTcheck notice;
        QCOMPARE(notice.windowTitle(), QStringLiteral("QuickTime Required"));
        QCOMPARE(notice.size(), QSize(320, 184));
        QCOMPARE(notice.minimumSize(), notice.maximumSize());
        QVERIFY(!(notice.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(notice.QTAlert->text().startsWith(
            QLatin1String("QuickTime 6 (or higher) must be installed before using Varolune. If you do NOT")));
        QVERIFY(notice.QTAlert->text().endsWith(QLatin1String(".  If you DO have the latest QuickTime "
                                                              "installed, then click \"Continue.\"")));
        QCOMPARE(notice.QTLink->text(), QStringLiteral("Download QuickTime"));
        QCOMPARE(notice.QTCancel->text(), QStringLiteral("Continue"));
        QCOMPARE(notice.QTLegal->text(),
                 QStringLiteral("QuickTime is a registered trademark of Apple Computer, Inc."));
        QCOMPARE(QTcheck::DownloadPage().path(), QStringLiteral("/quicktime/download/"));
        notice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notice));
        notice.grab().save(QStringLiteral("/tmp/h6-notice.png"));
    }

    // Each row gives a press and whether it closes the notice and requests a quit. Return is
    // expected to do neither; the download link both closes the notice and requests a quit.
    void noticeButtonsAndKeys_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("quits");
        QTest::newRow("Continue") << "continue" << true << false;
        QTest::newRow("Escape") << "escape" << true << false;
        QTest::newRow("Return") << "return" << false << false;
        QTest::newRow("Download QuickTime") << "download" << true << true;
    }

    void noticeButtonsAndKeys()
    {
        QFETCH(QString, press);
        QFETCH(bool, closes);
        QFETCH(bool, quits);
        QTcheck notice;
        notice.show();
        notice.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&notice));
        if (press == QLatin1String("continue"))
            QTest::mouseClick(notice.QTCancel, Qt::LeftButton);
        else if (press == QLatin1String("escape"))
            QTest::keyClick(&notice, Qt::Key_Escape);
        else if (press == QLatin1String("return"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &notice, Qt::Key_Return);
        else
            QTest::mouseClick(notice.QTLink, Qt::LeftButton);
        QCOMPARE(!notice.isVisible(), closes);
        // A quit from the download link is requested with status 0, and only that press opens the
        // download page.
        QCOMPARE(Platform::QuitRequested(), quits);
        QCOMPARE(Platform::QuitStatus(), 0);
        QCOMPARE(m_opened, quits ? QList<QUrl>{QTcheck::DownloadPage()} : QList<QUrl>());
        // Clears the quit request and drops events posted to the application object, so nothing
        // these presses queued acts during a later test.
        Platform::ResetQuitRequest();
        QCoreApplication::removePostedEvents(qApp);
    }
};

VARO_TEST_MAIN(TestSmallWindows)
#include "test_smallwindows.moc"
