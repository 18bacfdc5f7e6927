// Pasting another program's picture into the effects window on a real X
// server: the window asks what is offered and takes the bytes on a worker,
// so an owner slow to answer never holds the window.
#include "testutils/testmain.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "effects/routines/imageeffects.h"
#include "quitdriver.h"
#include "testutils/alertrecorder.h"
#include "testutils/otherclipboardowner.h"
#include "testutils/privatexserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QTemporaryDir>

class TestEffectsPaste : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!TestUtils::OnPrivateXServer())
            QSKIP("needs an X server of its own (Xvfb)");
        QVERIFY(m_dir.isValid());
        m_photo = m_dir.filePath(QStringLiteral("photo.png"));
        QImage photo(200, 150, QImage::Format_RGB32);
        photo.fill(Qt::darkBlue);
        QVERIFY(photo.save(m_photo));
    }

    void pasteFromAnotherProgram_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QList<QByteArray>>("listedBefore");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("pasted");
        const QByteArray png("image/png");
        const QList<QByteArray> none;
        QTest::newRow("a picture, answered late") << png << none << QSize(320, 200) << true << true;
        QTest::newRow("a large picture in pieces") << png << none << QSize(1500, 1000) << true << true;
        QTest::newRow("no picture offered") << QByteArrayLiteral("text/plain") << none << QSize(320, 200) << true
                                            << false;
        QTest::newRow("an owner that never answers") << png << none << QSize(320, 200) << false << false;
        // Kinds a reader could make a picture of, but the decoder refuses,
        // listed first: the PNG is taken.
        QTest::newRow("WebP, then PNG") << png << QList<QByteArray>{"image/webp"} << QSize(320, 200) << true << true;
        QTest::newRow("SVG and WebP, then PNG") << png << QList<QByteArray>{"image/svg+xml", "image/webp"}
                                                << QSize(320, 200) << true << true;
    }
    void pasteFromAnotherProgram()
    {
        QFETCH(QByteArray, type);
        QFETCH(QList<QByteArray>, listedBefore);
        QFETCH(QSize, size);
        QFETCH(bool, answers);
        QFETCH(bool, pasted);
        QImage offered(size, QImage::Format_RGB32);
        for (int y = 0; y < offered.height(); ++y) {
            for (int x = 0; x < offered.width(); ++x)
                offered.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5) & 255, (x * y) & 255));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(offered.save(&buffer, "PNG"));

        std::unique_ptr<ImgEffectsWin> w(new ImgEffectsWin);
        w->OpenPicture(m_photo);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        const QImage before = w->Chain()->Picture(0);

        OtherClipboardOwner owner(type, png, 64 * 1024, listedBefore);
        QVERIFY(owner.Owns());
        // The owner answers only once the command has returned: a window
        // that asks on its own thread waits in vain and pastes nothing.
        owner.HoldTypes();
        TestUtils::AlertRecorder alerts;
        w->EditPaste()->trigger();
        if (answers)
            owner.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(owner.TypeRequests() > 0 && !w->Busy(), 30000);
        // Silence is a clipboard that could not be read; text is nothing to
        // paste.
        QCOMPARE(alerts.alerts.size(), answers ? 0 : 1);
        if (!answers)
            QCOMPARE(alerts.alerts.at(0).explanation, QStringLiteral("The picture on the clipboard could not be read."));
        if (pasted)
            QCOMPARE(w->Chain()->Picture(0).convertToFormat(QImage::Format_RGB32), offered);
        else
            QCOMPARE(w->Chain()->Picture(0), before);
    }

    // Closing the window (or Quit) while another program keeps the paste
    // waiting closes it at once: the paste is given up, with no alert.
    void closingGivesUpAWaitingPaste()
    {
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(m_photo);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        w->show();
        OtherClipboardOwner owner("image/png", QByteArray(100, 'x'));
        owner.HoldTypes();
        TestUtils::AlertRecorder alerts;
        w->EditPaste()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(owner.TypeRequests() > 0, 10000);
        QVERIFY(w->close());
        QVERIFY(owner.TypeRequests() > 0);
        QVERIFY(alerts.alerts.isEmpty());
        // The given-up paste never comes back, not even as an alert.
        QTest::qWait(300);
        QVERIFY(alerts.alerts.isEmpty());
        delete w;
    }

    // The close box's "Save As..." waits for a paste that another program
    // never answers; the paste gives up, its alert comes, and meanwhile the
    // save it let go ends. The alert is the window's own, and the window
    // goes only once it has been answered, its chain saved.
    void pasteGivingUpUnderTheCloseSave()
    {
        const QString target = m_dir.filePath(QStringLiteral("paste-gave-up.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(m_photo);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        w->IEAddEffInvert()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        w->show();
        OtherClipboardOwner owner("image/png", QByteArray(100, 'x'));
        owner.HoldTypes();
        QList<Platform::AlertRecord> alerts;
        bool ownAlert = false;
        bool stayedUnderAlert = false;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() == 2) {
                ownAlert = alert.owner == w.data();
                // The user reads the alert while the picture is written.
                const bool saved = QTest::qWaitFor([&] { return QFile::exists(target); }, 10000);
                QTest::qWait(200);
                stayedUnderAlert = saved && w && w->isVisible();
            }
            return 0;  // "Save As...", then OK
        });
        w->EditPaste()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(owner.TypeRequests() > 0, 10000);
        TestUtils::SendCloseBox(w->winId());
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000);
        Platform::SetAlertHook({});
        PictureSaver::SetChooseHook({});
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        QCOMPARE(alerts.at(1).message, QStringLiteral("The picture could not be pasted."));
        QVERIFY(ownAlert);
        QVERIFY(stayedUnderAlert);
        QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                 InvertEffect::Apply(QImage(m_photo).convertToFormat(QImage::Format_RGB32)));
    }

    // "Save As..." in the close question while another program keeps the
    // paste waiting, and Quit: the paste is given up, the chain is saved as
    // it stands, and the program ends. The question comes from the close
    // box (then Ctrl+Q), or from Ctrl+Q itself (then Ctrl+Q again).
    void quitWhileTheCloseSaveWaitsOnAPaste_data()
    {
        QTest::addColumn<bool>("quitFirst");
        QTest::newRow("close box, then Quit") << false;
        QTest::newRow("Quit, then Quit again") << true;
    }
    void quitWhileTheCloseSaveWaitsOnAPaste()
    {
        QFETCH(bool, quitFirst);
        const QString target = m_dir.filePath(QStringLiteral("quit-paste.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(m_photo);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        w->IEAddEffInvert()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        TestUtils::QuitMainWindow main;
        main.show();
        w->show();
        OtherClipboardOwner owner("image/png", QByteArray(100, 'x'));
        owner.HoldTypes();
        TestUtils::AlertRecorder alerts(0);  // "Save As..."
        w->EditPaste()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(owner.TypeRequests() > 0, 10000);
        // What the window was doing when the last Quit came.
        QString statusAtQuit = QStringLiteral("no Quit");
        QElapsedTimer sinceQuit;
        QElapsedTimer sinceClose;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        const auto quit = [&] {
            statusAtQuit = w && w->isVisible() ? w->lblStatus->text() : QStringLiteral("gone");
            VaroGlobals::QuitCommand();
        };
        TestUtils::RunProgramLoop([&] {
            if (quitFirst) {
                // The question comes inside Quit, which the window stops
                // for now; the paste is given up then and there, so the
                // second Quit finds the picture being written.
                sinceQuit.start();
                quit();
                quit();
                return;
            }
            // Ctrl+Q comes while the save waits for the paste (which
            // would give up by itself only after seconds of silence): as
            // soon as the close box's question has been answered, however
            // long the X server takes to deliver the close box.
            QObject::connect(&tick, &QTimer::timeout, qApp, [&] {
                const bool asked = w && w->isVisible() && alerts.alerts.size() == 1;
                if (!asked && sinceClose.elapsed() < 10000)
                    return;
                tick.stop();
                sinceQuit.start();
                quit();
            });
            sinceClose.start();
            tick.start(20);
            TestUtils::SendCloseBox(w->winId());
        });
        PictureSaver::SetChooseHook({});
        const qint64 endedAfter = sinceQuit.elapsed();
        QStringList seen{statusAtQuit};
        for (const Platform::AlertRecord& alert : std::as_const(alerts.alerts))
            seen << alert.message + QLatin1Char(' ') + alert.explanation;
        QVERIFY2(statusAtQuit == QLatin1String(quitFirst ? "Saving..." : "Pasting..."),
                 qPrintable(seen.join(QStringLiteral(" | "))));
        // The paste would give up only after 5 s of silence; what is left
        // at Quit is writing a small picture, which a busy machine may take
        // a second or two over.
        QVERIFY2(endedAfter < 4000, qPrintable(QString::number(endedAfter)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        QVERIFY(!main.isVisible());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        QVERIFY(QFile::exists(target));
        QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                 InvertEffect::Apply(QImage(m_photo).convertToFormat(QImage::Format_RGB32)));
        // Nothing of the given-up paste follows the program's end.
        QTest::qWait(300);
        QCOMPARE(alerts.alerts.size(), 1);
    }

private:
    QTemporaryDir m_dir;
    QString m_photo;
};

VARO_TEST_X11_MAIN(TestEffectsPaste)
#include "test_effectspaste.moc"
