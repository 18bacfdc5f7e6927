// The update window against a server of its own on 127.0.0.1: each verdict,
// error pages, garbage, an oversized body, a refused connection and a
// server that never answers; the request that goes out; the buttons.
#include "testutils/alertrecorder.h"
#include "testutils/memoryfigures.h"
#include "testutils/testmain.h"

#include "endlesschunks.h"
#include "httpstub.h"

#include "app/windowopeners.h"
#include "platform/weblinks.h"
#include "settings/updatewin.h"
#include "settings/versionsocket.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
// This is the idle status text, shown on opening and restored after a failed check.
const QString kQuestion = QStringLiteral("Are you using the latest version of Varolune?");
const QString kLoading = QStringLiteral("LOADING Version Information...");
// Names 4.5, the version this build reports.
const QString kLatest = QStringLiteral("You have the latest version (4.5)");

// Opens the update window the way the app does and returns the visible UpdateWin, or nullptr if
// none is shown.
UpdateWin* OpenWindow()
{
    VaroGlobals::MShowUpdates();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* win = qobject_cast<UpdateWin*>(w); win && win->isVisible())
            return win;
    return nullptr;
}
} // namespace

class TestUpdateWin : public QObject {
    Q_OBJECT
    QList<QUrl> m_opened;

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        // Every URL the app asks the platform to open is recorded here and reported as opened, so
        // buttonsClose can check what was asked.
        Platform::SetOpenUrlHook([this](const QUrl& url) { m_opened << url; return true; });
    }
    // Windows are closed and deleted before the hooks are reset. The version file URL is cleared
    // so later tests see the app's own URL.
    void cleanup()
    {
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Platform::SetOpenUrlHook({});
        Platform::SetVersionFileUrl(QUrl());
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("declared");  // Content-Length; -1: the body's
        QTest::addColumn<QString>("line");  // empty: a failed check
        QTest::newRow("newer") << 200 << QByteArray("4.6\n") << qint64(-1) << "A newer version is available: 4.6\n";
        QTest::newRow("newer preview") << 200 << QByteArray("4.6pr1") << qint64(-1) << "A newer version is available: 4.6pr1";
        QTest::newRow("4.10") << 200 << QByteArray("4.10") << qint64(-1) << "A newer version is available: 4.10";
        QTest::newRow("same") << 200 << QByteArray("4.5") << qint64(-1) << kLatest;
        QTest::newRow("beta of this one") << 200 << QByteArray("4.5b2") << qint64(-1) << kLatest;
        QTest::newRow("older") << 200 << QByteArray("4.4") << qint64(-1) << kLatest;
        QTest::newRow("404 page") << 404 << QByteArray("<html><h1>Not Found</h1></html>") << qint64(-1) << QString();
        QTest::newRow("garbage") << 200 << QByteArray("\x89PNG\r\n\x1a\n<b>junk</b>") << qint64(-1) << QString();
        QTest::newRow("empty") << 200 << QByteArray() << qint64(-1) << QString();
        // The connection closes after "4.6" of a declared 10 bytes.
        QTest::newRow("cut short") << 200 << QByteArray("4.6") << qint64(10) << QString();
        // Ten mebibytes of the digit 4 must end in a failed check, not a verdict.
        QTest::newRow("10 MB") << 200 << QByteArray(10 * 1024 * 1024, '4') << qint64(-1) << QString();
    }

    // Each answer ends in its verdict; a failed check restores the question
    // and shows the alert, and the window stays open for another try.
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, declared);
        QFETCH(QString, line);
        HttpStub server;
        server.status = status;
        server.body = body;
        server.declaredLength = declared;
        Platform::SetVersionFileUrl(server.Url());
        TestUtils::AlertRecorder alerts;
        UpdateWin* win = OpenWindow();
        QVERIFY(win);
        QCOMPARE(win->UpdateText1->text(), kQuestion);
        QTest::mouseClick(win->UpdateCheckBtn, Qt::LeftButton);
        // The loading text is set at once on the click, before any reply arrives.
        QCOMPARE(win->UpdateText1->text(), kLoading);
        // Waits up to 10 seconds for the answer to replace the loading text.
        QTRY_VERIFY_WITH_TIMEOUT(win->UpdateText1->text() != kLoading, 10000);
        if (line.isEmpty()) {
            QCOMPARE(win->UpdateText1->text(), kQuestion);
            QCOMPARE(alerts.alerts.size(), 1);
            QCOMPARE(alerts.alerts.first().message, QStringLiteral("Server could not be reached."));
            QCOMPARE(alerts.alerts.first().explanation,
                     QStringLiteral("Please check your Internet connection or try again later."));
        } else {
            QCOMPARE(win->UpdateText1->text(), line);
            QVERIFY(alerts.alerts.isEmpty());
        }
        // Success or failure, the window stays open, and one click sends one request.
        QVERIFY(win->isVisible());
        QCOMPARE(server.requests.size(), 1);
    }

    // The status line shows the server's text as text, never as markup.
    void serverTextIsPlain()
    {
        UpdateWin* win = OpenWindow();
        // With plain text, markup in a served body is shown as characters rather than rendered.
        QCOMPARE(win->UpdateText1->textFormat(), Qt::PlainText);
    }

    // One GET of the version file's path with the two fixed header fields.
    // A second press shows the loading text again and sends another request.
    void requestGoesOutAgainOnEachPress()
    {
        HttpStub server;
        server.body = "4.6";
        Platform::SetVersionFileUrl(server.Url());
        UpdateWin* win = OpenWindow();
        win->UpdateCheckBtn->click();
        QTRY_COMPARE(win->UpdateText1->text(), QStringLiteral("A newer version is available: 4.6"));
        win->UpdateCheckBtn->click();
        // The second press goes back to the loading text at once, even though an answer is shown.
        QCOMPARE(win->UpdateText1->text(), kLoading);
        QTRY_COMPARE(server.requests.size(), 2);
        QTRY_COMPARE(win->UpdateText1->text(), QStringLiteral("A newer version is available: 4.6"));
        // The first request's head must give the version file's path over HTTP/1.0 or 1.1, the
        // Accept and Accept-Language fields, and the stub's host with its port.
        const QByteArray head = server.requests.first();
        QVERIFY2(head.startsWith("GET /varolune/downloads/version.txt HTTP/1."), head);
        QVERIFY2(head.contains("\r\nAccept: */*\r\n"), head);
        QVERIFY2(head.contains("\r\nAccept-Language: en\r\n"), head);
        QVERIFY2(head.contains("\r\nHost: 127.0.0.1:"), head);
    }

    // A server that accepts and never answers ends in a failed check within
    // the client's bound, and the window keeps handling events meanwhile.
    void silentServerEndsInAFailedCheck()
    {
        // The client's own bound is checked to be at most 15 seconds; this window's socket is then
        // cut to 1.5 seconds to keep the test short.
        QVERIFY(VersionSocket::kTimeoutMs <= 15000);
        HttpStub server;
        server.silent = true;
        Platform::SetVersionFileUrl(server.Url());
        TestUtils::AlertRecorder alerts;
        UpdateWin* win = OpenWindow();
        win->VersionSocket->SetTimeout(1500);
        int ticks = 0;
        QTimer ticker;
        // A 50 ms timer counts event-loop turns while the check waits.
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        win->UpdateCheckBtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 10000);
        // 1400 rather than 1500 allows for timer slack; an earlier failure would mean something
        // other than the timeout ended the check.
        QVERIFY(clock.elapsed() >= 1400);
        // About 30 ticks fit in 1.5 s. At least 10 shows that events kept flowing, which a
        // blocking wait would stop.
        QVERIFY(ticks >= 10);
        QCOMPARE(win->UpdateText1->text(), kQuestion);
        QCOMPARE(server.requests.size(), 1);
    }

    // A chunked body without end fails at the size cap, not at the deadline:
    // memory stays bounded, and the connection is closed once the check has
    // failed.
    void endlessChunkedBodyStopsAtTheCap()
    {
        EndlessChunks server("4.6");
        Platform::SetVersionFileUrl(server.Url());
        TestUtils::AlertRecorder alerts;
        UpdateWin* win = OpenWindow();
        // The peak is reset right before the click, so only the check's growth is measured.
        MemoryFigures::ResetPeak();
        const double before = MemoryFigures::PeakMb();
        win->UpdateCheckBtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 15000);
        QCOMPARE(win->UpdateText1->text(), kQuestion);
        // The stub must see its connection closed after the failure.
        QTRY_VERIFY(server.Closed());
        const double grown = MemoryFigures::PeakMb() - before;
        // Growth must stay under 64 MB; on failure the message gives it and the megabytes the stub
        // sent (bytes shifted right by 20).
        QVERIFY2(grown < 64, qPrintable(QStringLiteral("%1 MB more, %2 MB sent").arg(grown).arg(server.Sent() >> 20)));
        // There is still exactly one alert after the connection closed.
        QCOMPARE(alerts.alerts.size(), 1);
    }

    void refusedConnectionIsAFailedCheck()
    {
        // The stub is created only to get a URL and is destroyed at the end of the block, leaving
        // no server behind that port.
        QUrl nowhere;
        {
            HttpStub closed;
            nowhere = closed.Url();
        }
        Platform::SetVersionFileUrl(nowhere);
        TestUtils::AlertRecorder alerts;
        UpdateWin* win = OpenWindow();
        win->UpdateCheckBtn->click();
        QTRY_COMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message, QStringLiteral("Server could not be reached."));
        QCOMPARE(win->UpdateText1->text(), kQuestion);
        QVERIFY(win->isVisible());
    }

    // Closing the window with a request under way: nothing reaches it later.
    void closingDropsTheRequest()
    {
        HttpStub server;
        server.silent = true;
        Platform::SetVersionFileUrl(server.Url());
        TestUtils::AlertRecorder alerts;
        UpdateWin* win = OpenWindow();
        // The timeout is 300 ms and the wait below is 600 ms, so a request still alive after the
        // close would have timed out and raised an alert during the wait.
        win->VersionSocket->SetTimeout(300);
        win->UpdateCheckBtn->click();
        // The request must have reached the server before the window closes.
        QTRY_COMPARE(server.requests.size(), 1);
        win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(600);
        QVERIFY(alerts.alerts.isEmpty());
    }

    void buttonsClose_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("opensPage");
        QTest::newRow("Visit Official Site") << "site" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
    }

    void buttonsClose()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, opensPage);
        // Each gesture closes and deletes the window; only Visit Official Site opens a page, the
        // product page, once.
        UpdateWin* win = OpenWindow();
        QPointer<UpdateWin> alive(win);
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        if (gesture == QLatin1String("site"))
            QTest::mouseClick(win->UpdateSiteBtn, Qt::LeftButton);
        else if (gesture == QLatin1String("cancel"))
            QTest::mouseClick(win->UpdateCancel, Qt::LeftButton);
        else
            QTest::keyClick(win, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        QCOMPARE(m_opened, opensPage ? QList<QUrl>{Platform::ProductPageUrl()} : QList<QUrl>{});
    }

    void productPageIsSecure()
    {
        // Both links use https, and the version file's path is the one the stub receives in
        // requestGoesOutAgainOnEachPress.
        QCOMPARE(Platform::ProductPageUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(Platform::VersionFileUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(Platform::VersionFileUrl().path(), QStringLiteral("/varolune/downloads/version.txt"));
    }
};

VARO_TEST_MAIN(TestUpdateWin)
#include "test_updatewin.moc"
