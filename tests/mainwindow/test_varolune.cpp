#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "mainwindow/varolune.h"
#include "platform/quit.h"
#include "testutils/alertrecorder.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

using namespace VaroGlobals;

namespace {
QByteArray ReadPrefs()
{
    QFile file(PrefsFolderItem(PrefsFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<int> Bounds(const Varolune& window)
{
    return {window.Top(), window.Left(), window.Width(), window.Height()};
}

} // namespace

class TestVarolune : public QObject {
    Q_OBJECT
    std::unique_ptr<Varolune> window;

private Q_SLOTS:
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }

    void init()
    {
        SetPrefDefaults();
        Platform::ResetQuitRequest();
        QDir(PrefsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(PrefsFolder()));
        window = std::make_unique<Varolune>();
    }

    void cleanup()
    {
        window.reset();
        Platform::ResetQuitRequest();
    }

    void constructedLayout()
    {
        QCOMPARE(window->windowTitle(), QString("Varolune"));
        QCOMPARE(window->Width(), 700);
        QCOMPARE(window->Height(), 493);
        QCOMPARE(window->centralWidget()->minimumSize(), QSize(700, 400));
        QVERIFY(window->selmediafile.isEmpty());
        QCOMPARE(window->selthumbdir, QDir::homePath());
        QCOMPARE(window->selthumbkind, QString("folder"));
        window->show();
        // The back colour shows where the empty picture view erases itself.
        QCOMPARE(window->BackColor(), QColor(221, 221, 221));
        const QImage look = window->centralWidget()->grab().toImage();
        QCOMPARE(look.pixelColor(480, 250), QColor(221, 221, 221));
        QCOMPARE(look.pixelColor(look.width() - 10, look.height() - 10), QColor(221, 221, 221));
    }

    // Stored bounds from another screen or an old version stay usable.
    void boundsKeepTheWindowUsable_data()
    {
        QTest::addColumn<QList<int>>("stored");  // top, left, width, height
        QTest::addColumn<QList<int>>("placed");
        QTest::newRow("as stored") << QList<int>{20, 40, 720, 450} << QList<int>{20, 40, 720, 450};
        QTest::newRow("too small") << QList<int>{120, 40, 10, -5} << QList<int>{120, 40, 700, 400};
        // The offscreen platform draws a frame of 2 pixels: its top edge, not
        // the window's, lies on the top of the screen.
        QTest::newRow("above the screen") << QList<int>{-5000, 40, 700, 506} << QList<int>{2, 40, 700, 506};
    }
    void boundsKeepTheWindowUsable()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, placed);
        window->SetBounds(stored[0], stored[1], stored[2], stored[3]);
        window->show();
        QCOMPARE(Bounds(*window), placed);
    }

    // Bounds larger than the screen fit its available area (never below 700
    // by 400), and the whole window stands on it, also when it was stored
    // partly off the screen or shrunk to fit.
    void boundsFitTheScreen_data()
    {
        QTest::addColumn<QList<int>>("stored");  // top, left, width, height
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("larger than the screen") << QList<int>{0, 0, 5000, 4083};
        QTest::newRow("larger, 20 px in") << QList<int>{desk.top() + 20, desk.left() + 20, 5000, 4083};
        QTest::newRow("off to the right") << QList<int>{100, desk.right() - 20, 700, 400};
        QTest::newRow("off to the left") << QList<int>{100, desk.left() - 680, 700, 400};
        QTest::newRow("near the bottom") << QList<int>{desk.bottom() - 5, 40, 700, 400};
    }
    void boundsFitTheScreen()
    {
        QFETCH(QList<int>, stored);
        // Shown first, so the frame around the window is known and counts.
        window->show();
        window->SetBounds(stored[0], stored[1], stored[2], stored[3]);
        const QRect desk = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        QVERIFY(window->Width() >= 700 && window->Height() >= 400);
        QVERIFY2(frame.width() <= qMax(700, desk.width()), qPrintable(QString::number(frame.width())));
        QVERIFY(frame.height() <= desk.height() || window->Height() == 400);
        QVERIFY2(desk.contains(frame) || (frame.topLeft() == desk.topLeft() && frame.width() == 700),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(frame.x()).arg(frame.y())
                                .arg(frame.width()).arg(frame.height()).arg(desk.width()).arg(desk.height())));
    }

    // Under a window manager the frame comes after the window is shown; the
    // window is placed again then, so its title bar is on the screen. The
    // offscreen platform draws no frame: this runs on an X display with a
    // window manager (QT_QPA_PLATFORM=xcb) and is skipped elsewhere.
    void framedWindowStartsOnTheScreen_data()
    {
        QTest::addColumn<QList<int>>("stored");  // top, left, width, height
        QTest::newRow("far above the screen") << QList<int>{-3000, 30, 700, 506};
        QTest::newRow("at the top edge") << QList<int>{0, 30, 700, 506};
        QTest::newRow("as large as the screen") << QList<int>{0, 0, 5000, 5000};
    }
    void framedWindowStartsOnTheScreen()
    {
        QFETCH(QList<int>, stored);
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display with a window manager");
        // As start-up does: bounds set, shown, set again.
        window->SetBounds(stored[0], stored[1], stored[2], stored[3]);
        window->show();
        window->SetBounds(stored[0], stored[1], stored[2], stored[3]);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(500);
        if (window->windowHandle()->frameMargins().isNull())
            QSKIP("no window manager frames the window");
        const QRect desk = window->screen()->availableGeometry();
        QTRY_VERIFY2(desk.contains(window->windowHandle()->frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                    .arg(window->windowHandle()->frameGeometry().x())
                                    .arg(window->windowHandle()->frameGeometry().y())
                                    .arg(window->windowHandle()->frameGeometry().width())
                                    .arg(window->windowHandle()->frameGeometry().height())));
        QCOMPARE(window->Top(), window->windowHandle()->geometry().top());
    }

    void farAwayWindowComesBack()
    {
        window->SetBounds(100, 90000, 700, 506);
        const QRect desk = window->screen()->availableVirtualGeometry();
        QVERIFY(desk.contains(QPoint(window->Left() + 10, window->Top() + 10)));
    }

    // Moving, resizing and closing stores the bounds; with the rule off the
    // defaults are written instead and the run keeps its bounds.
    void closeStoresBounds_data()
    {
        QTest::addColumn<int>("savewin");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("kept") << 1
            << QByteArray("<wtop nval=\"70\"/>\n<wleft nval=\"30\"/>\n<width nval=\"760\"/>\n"
                          "<height nval=\"450\"/>\n<savewin nval=\"1\"/>\n");
        QTest::newRow("rule off") << 0
            << QByteArray("<wtop nval=\"100\"/>\n<wleft nval=\"30\"/>\n<width nval=\"700\"/>\n"
                          "<height nval=\"506\"/>\n<savewin nval=\"0\"/>\n");
    }
    void closeStoresBounds()
    {
        QFETCH(int, savewin);
        QFETCH(QByteArray, lines);
        varosavewin = savewin;
        window->show();
        window->SetBounds(50, 40, 740, 420);
        window->Event_Deactivate();
        QCOMPARE(QList<int>({varotop, varoleft, varowidth, varoheight}),
                 QList<int>({50, 40, 740, 420}));
        window->SetBounds(70, 30, 760, 450);
        QVERIFY(window->close());
        QVERIFY2(ReadPrefs().contains(lines), ReadPrefs().constData());
        QCOMPARE(QList<int>({varotop, varoleft, varowidth, varoheight}),
                 QList<int>({70, 30, 760, 450}));
        QVERIFY(Platform::QuitRequested());
        QCOMPARE(Platform::QuitStatus(), 0);
    }

    // A maximised window stores its normal bounds.
    void closeRestoresFirst()
    {
        window->SetBounds(50, 40, 720, 500);
        window->showMaximized();
        QVERIFY(window->close());
        QCOMPARE(QList<int>({varotop, varoleft, varowidth, varoheight}),
                 QList<int>({50, 40, 720, 500}));
    }

    void refusedSaveAtCloseIsReported()
    {
        QVERIFY(SavePrefsFile());
        const QByteArray old = ReadPrefs();
        TestUtils::AlertRecorder recorder;
        window->SetBounds(10, 10, 900, 700);
        {
            TestUtils::FileSizeLimit limit(16);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
            QVERIFY(window->close());
        }
        QCOMPARE(ReadPrefs(), old);
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].message,
                 QString("Varolune Preferences could not be opened or saved."));
        QCOMPARE(Platform::QuitStatus(), 1);
    }
};

VARO_TEST_MAIN(TestVarolune)
#include "test_varolune.moc"
