// Pasting another program's picture into the effects window on a real X
// server: the window asks what is offered and takes the bytes on a worker,
// so an owner slow to answer never holds the window.
#include "testutils/testmain.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/imgeffectswin.h"
#include "testutils/alertrecorder.h"
#include "testutils/otherclipboardowner.h"
#include "testutils/privatexserver.h"

#include <QBuffer>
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
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("pasted");
        const QByteArray png("image/png");
        QTest::newRow("a picture, answered late") << png << QSize(320, 200) << true << true;
        QTest::newRow("a large picture in pieces") << png << QSize(1500, 1000) << true << true;
        QTest::newRow("no picture offered") << QByteArrayLiteral("text/plain") << QSize(320, 200) << true << false;
        QTest::newRow("an owner that never answers") << png << QSize(320, 200) << false << false;
    }
    void pasteFromAnotherProgram()
    {
        QFETCH(QByteArray, type);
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

        OtherClipboardOwner owner(type, png, 64 * 1024);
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

private:
    QTemporaryDir m_dir;
    QString m_photo;
};

VARO_TEST_X11_MAIN(TestEffectsPaste)
#include "test_effectspaste.moc"
