// The news-feed window: the address as a link (underlined under the
// pointer, opened on release wherever the release happens), copying it, and
// the ways out.
#include "testutils/testmain.h"

#include "app/windowopeners.h"
#include "platform/weblinks.h"
#include "settings/optionswin.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>

namespace {
// Runs the menu command that shows the news-feed window, then returns the first visible top-level
// OptionsWin, or nullptr if none is showing once the command returns.
OptionsWin* OpenWindow()
{
    VaroGlobals::MShowENews();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* win = qobject_cast<OptionsWin*>(w); win && win->isVisible())
            return win;
    return nullptr;
}

// Hover state is read from the label's font, the only place the tests observe the underline.
bool Underlined(const QLabel* label) { return label->font().underline(); }
} // namespace

class TestOptionsWin : public QObject {
    Q_OBJECT
    QList<QUrl> m_opened;

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        // The hook records each address instead of launching anything, and returning true reports
        // the open as done.
        Platform::SetOpenUrlHook([this](const QUrl& url) { m_opened << url; return true; });
    }
    void cleanup()
    {
        // Closing every window and then running deferred deletes leaves no OptionsWin behind, so
        // OpenWindow never finds an earlier test's window.
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Platform::SetOpenUrlHook({});
    }

    void showsTheFeedAddress()
    {
        OptionsWin* win = OpenWindow();
        QCOMPARE(win->FeedURLText->text(), Platform::NewsFeedUrl().toString());
        QCOMPARE(Platform::NewsFeedUrl().scheme(), QStringLiteral("https"));
        // The address is drawn in a fixed blue, bold, and not underlined until the pointer enters.
        QCOMPARE(win->FeedURLText->palette().color(QPalette::WindowText), QColor(0, 68, 153));
        QVERIFY(win->FeedURLText->font().bold());
        QVERIFY(!Underlined(win->FeedURLText));
        // The whole address shows on its one line.
        QVERIFY(win->FeedURLText->fontMetrics().horizontalAdvance(win->FeedURLText->text())
                <= win->FeedURLText->width());
    }

    // Entering underlines, leaving removes it; a click opens the address,
    // keeps the window and stays underlined until the pointer leaves.
    void linkFollowsThePointer()
    {
        OptionsWin* win = OpenWindow();
        QLabel* link = win->FeedURLText;
        // Local, scene and global positions are all 5,5, a point inside the label.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(link, &enter);
        QVERIFY(Underlined(link));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        QVERIFY(!Underlined(link));

        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{Platform::NewsFeedUrl()});
        // The click leaves the pointer over the label, so the underline from entering stays.
        QVERIFY(Underlined(link));
        QVERIFY(win->isVisible());
    }

    // The press takes the label, so a release outside it still opens.
    void releaseElsewhereStillOpens()
    {
        OptionsWin* win = OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(win));
        QTest::mousePress(win->FeedURLText, Qt::LeftButton);
        QVERIFY(m_opened.isEmpty());
        // The release at -40,60 lies outside the label; opening waits for the release, so nothing
        // was recorded after the press alone.
        QTest::mouseRelease(win->FeedURLText, Qt::LeftButton, {}, QPoint(-40, 60));
        QCOMPARE(m_opened.size(), 1);
    }

    void copyPutsTheShownAddress()
    {
        OptionsWin* win = OpenWindow();
        // Seeding the clipboard with other text makes the comparison prove the copy replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::mouseClick(win->CopyLink, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), win->FeedURLText->text());
        QVERIFY(win->isVisible());
        QVERIFY(m_opened.isEmpty());
    }

    void waysOut_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Ctrl+Shift+W") << "ctrl-shift-w";
    }

    void waysOut()
    {
        QFETCH(QString, gesture);
        OptionsWin* win = OpenWindow();
        // The guarded pointer turns null only once the window is deleted, so each way out must
        // destroy the window, not just hide it; the deferred-delete pass lets a pending
        // deleteLater run first.
        QPointer<OptionsWin> alive(win);
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        if (gesture == QLatin1String("cancel"))
            QTest::mouseClick(win->OptionsCancel, Qt::LeftButton);
        else if (gesture == QLatin1String("escape"))
            QTest::keyClick(win, Qt::Key_Escape);
        else
            QTest::keyClick(win, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        QVERIFY(m_opened.isEmpty());
    }
};

VARO_TEST_MAIN(TestOptionsWin)
#include "test_optionswin.moc"
