// The image effects window's zoom, copy and paste: what lands on the
// clipboard and when, and what a paste makes of the clipboard's picture,
// of bytes that are none, of a broken or too large one, and of the types
// another program offers.
#include "testutils/testmain.h"
#include "releasethreadidle.h"
#include "imgeffectswinfixture.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturework.h"
#include "effects/routines/imageeffects.h"
#include "platform/pictureclipboard.h"
#include "testutils/alertrecorder.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QThreadPool>
#include <optional>

using namespace EffectsWinTest;

class TestImgEffectsWinClipboard : public ImgEffectsWinFixture {
    Q_OBJECT

private Q_SLOTS:
    void zoomAndCopyPaste()
    {
        // A zoom chosen while the picture opens stands once it is open.
        QScopedPointer<ImgEffectsWin> w(new ImgEffectsWin);
        w->OpenPicture(m_photo);
        QVERIFY(w->Busy());
        w->IEZoom150()->trigger();
        WaitForRender(w.data());
        QCOMPARE(w->zoomImgEff, 150);
        QCOMPARE(w->PreviewZoom(), 150);
        Add(w.data(), "IEAddEffInvert");
        QCOMPARE(w->PreviewZoom(), 150);

        // The copy reaches the clipboard once its PNG is made; other
        // programs are offered that PNG alone.
        QGuiApplication::clipboard()->clear();
        w->EditCopy()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData()
                                     && QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")),
                                 10000);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"image/png"});
        QCOMPARE(QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")))
                     .convertToFormat(w->Chain()->Final().format()),
                 w->Chain()->Final());
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(w->Chain()->Final().format()),
                 w->Chain()->Final());

        // Pasting text changes nothing; a picture becomes the source and the
        // whole chain renders again from it.
        QGuiApplication::clipboard()->setText(QStringLiteral("words"));
        w->EditPaste()->trigger();
        QVERIFY(!w->Rendering());
        QImage pasted(20, 10, QImage::Format_RGB32);
        pasted.fill(qRgb(10, 200, 30));
        QGuiApplication::clipboard()->setImage(pasted);
        w->EditPaste()->trigger();
        WaitForRender(w.data());
        CompareSlots(w.data(), Expected(pasted, {Step(14)}));

        // Another program's picture comes as encoded bytes.
        QImage other(12, 9, QImage::Format_RGB32);
        other.fill(qRgb(90, 10, 250));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(other.save(&buffer, "PNG"));
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(mime);
        w->EditPaste()->trigger();
        WaitForRender(w.data());
        CompareSlots(w.data(), Expected(other, {Step(14)}));
    }

    // A copy is on the clipboard at once: a paste right after takes it, not
    // another program's picture that was there. Of copies made in turn by
    // any windows the later one stays, also when an earlier one, larger,
    // is still being encoded for other programs.
    void copyLandsAtOnceAndInOrder()
    {
        QImage large(2400, 1800, QImage::Format_RGB32);
        QRandomGenerator rng(7);
        for (int y = 0; y < large.height(); ++y)
            for (int x = 0; x < large.width(); ++x)
                large.setPixel(x, y, rng.generate());
        const QString largeFile = m_dir.filePath(QStringLiteral("large.png"));
        QVERIFY(large.save(largeFile, nullptr, 100));
        QScopedPointer<ImgEffectsWin> first(Open(largeFile));
        QScopedPointer<ImgEffectsWin> second(Open());
        Add(second.data(), "IEAddEffInvert");

        auto* other = new QMimeData;
        other->setData(QStringLiteral("image/png"), PngOf(QImage(QSize(5, 5), QImage::Format_RGB32)));
        QGuiApplication::clipboard()->setMimeData(other);
        second->EditCopy()->trigger();
        second->EditPaste()->trigger();
        WaitForRender(second.data());
        CompareSlots(second.data(), Expected(InvertEffect::Apply(Photo()), {Step(14)}));

        const QImage secondPicture = second->PreviewPicture();
        first->EditCopy()->trigger();
        second->EditCopy()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image(), secondPicture);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")),
                                 20000);
        QVERIFY(PictureClipboard::Pool().waitForDone(60000));
        QVERIFY(PictureWork::WaitForDone(60000));
        QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::clipboard()->image(), secondPicture);
        QCOMPARE(QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")))
                     .convertToFormat(secondPicture.format()),
                 secondPicture);
    }

    // Bytes offered as a picture that are none are unreadable, not a want
    // of memory; the chain stays.
    void pasteOfBytesThatAreNoPicture()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        const QImage before = w->Chain()->Picture(0);
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), QByteArray("this is text, not a picture"));
        QGuiApplication::clipboard()->setMimeData(mime);
        TestUtils::AlertRecorder alerts;
        w->EditPaste()->trigger();
        WaitForRender(w.data());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The picture could not be pasted."));
        QCOMPARE(alerts.alerts.at(0).explanation, QStringLiteral("The picture on the clipboard could not be read."));
        QCOMPARE(w->Chain()->Picture(0), before);
    }

    // Bytes offered as a picture that do not decode are unreadable, whatever
    // is wrong with them; a want of memory is said only when the picture they
    // hold could not be allocated. The chain stays either way.
    void brokenPasteSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("memory");  // more bytes the process may take; 0: no limit
        QTest::addColumn<QString>("explanation");
        const QString unreadable = QStringLiteral("The picture on the clipboard could not be read.");
        const QString noMemory = QStringLiteral("There is not enough memory for the pasted picture.");
        // Noise, so that any change of the bytes lands in the pixel data.
        const auto noise = [](quint32 seed) {
            QImage image(300, 200, QImage::Format_RGB32);
            QRandomGenerator rng(seed);
            for (int y = 0; y < image.height(); ++y)
                rng.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
            return PngOf(image);
        };
        const QByteArray first = noise(1);
        const QByteArray second = noise(2);
        const qsizetype half = first.size() / 2;
        QTest::newRow("truncated PNG") << first.left(half) << qint64(0) << unreadable;
        QTest::newRow("bytes that changed mid-transfer") << first.left(half) + second.mid(half) << qint64(0)
                                                         << unreadable;
        QImage flat(6000, 6000, QImage::Format_RGB32);
        flat.fill(qRgb(10, 20, 30));
        QTest::newRow("a picture too large to allocate") << PngOf(flat) << (qint64(100) << 20) << noMemory;
    }
    void brokenPasteSaysWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, memory);
        QFETCH(QString, explanation);
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");
        const QImage before = w->Chain()->Picture(0);
        const QImage final = w->Chain()->Final();
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
        bytes.clear();
        TestUtils::AlertRecorder alerts;
        QVERIFY(TestUtils::ReleaseThreadIdle());
        {
            std::optional<MemoryLimit> limit;
            if (memory > 0)
                limit.emplace(memory);
            w->EditPaste()->trigger();
            WaitForRender(w.data());
        }
        QGuiApplication::clipboard()->clear();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The picture could not be pasted."));
        QCOMPARE(alerts.alerts.at(0).explanation, explanation);
        QCOMPARE(w->Chain()->Picture(0), before);
        QCOMPARE(w->Chain()->Final(), final);
    }

    // A pasted picture too large to hold is reported; the chain stays.
    void pasteTooLargeToHoldLeavesTheChain()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");
        const QImage before = w->Chain()->Picture(0);
        const QImage final = w->Chain()->Final();
        QImage huge(12000, 12000, QImage::Format_Grayscale8);
        QVERIFY(!huge.isNull());
        huge.fill(128);
        QGuiApplication::clipboard()->setImage(huge);
        huge = QImage();
        TestUtils::AlertRecorder alerts;
        {
            // 32 bits a pixel needs 550 MB more than there is.
            MemoryLimit limit(200LL << 20);
            w->EditPaste()->trigger();
            WaitForRender(w.data());
        }
        QGuiApplication::clipboard()->clear();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The picture could not be pasted."));
        QCOMPARE(w->Chain()->Picture(0), before);
        QCOMPARE(w->Chain()->Final(), final);
        QCOMPARE(w->PreviewPicture(), final);
    }

    // Another program's clipboard may list types that some reader makes a
    // picture of, but the decoder does not take, before the picture it does:
    // the paste takes the first type the decoder takes.
    void pasteTakesTheFirstTypeThatDecodes_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("WebP, then PNG") << QStringList{"image/webp", "image/png"} << true;
        QTest::newRow("SVG, then PNG") << QStringList{"image/svg+xml", "image/png"} << true;
        QTest::newRow("PNG alone") << QStringList{"image/png"} << true;
        QTest::newRow("WebP alone: could not be read") << QStringList{"image/webp"} << false;
    }
    void pasteTakesTheFirstTypeThatDecodes()
    {
        QFETCH(QStringList, types);
        QFETCH(bool, pasted);
        QScopedPointer<ImgEffectsWin> w(Open());
        const QImage before = w->Chain()->Picture(0);
        const QImage offered = Noise({64, 40});
        auto* mime = new QMimeData;
        for (const QString& type : types) {
            QByteArray bytes;
            if (type == QLatin1String("image/png")) {
                bytes = PngOf(offered);
            } else if (type == QLatin1String("image/webp")) {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QVERIFY(offered.save(&buffer, "WEBP"));
            } else {
                bytes = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"40\">"
                                          "<rect width=\"64\" height=\"40\" fill=\"red\"/></svg>");
            }
            mime->setData(type, bytes);
        }
        QGuiApplication::clipboard()->setMimeData(mime);
        TestUtils::AlertRecorder alerts;
        w->EditPaste()->trigger();
        WaitForRender(w.data());
        QGuiApplication::clipboard()->clear();
        QCOMPARE(alerts.alerts.size(), pasted ? 0 : 1);
        if (pasted) {
            QCOMPARE(w->Chain()->Picture(0), offered);
        } else {
            QCOMPARE(alerts.alerts.at(0).explanation, QStringLiteral("The picture on the clipboard could not be read."));
            QCOMPARE(w->Chain()->Picture(0), before);
        }
    }
};

VARO_TEST_MAIN(TestImgEffectsWinClipboard)
#include "test_imgeffectswin_clipboard.moc"
