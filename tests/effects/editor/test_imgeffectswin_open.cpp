// The image effects window opening its picture: the title and the Window
// menu's entry, pictures it refuses, names shown as they are, a photo too
// large to open whole, the window answering while a picture is opened,
// pasted or saved, and the chain's picture made off Qt's own pool.
#include "testutils/heldqtpool.h"
#include "testutils/testmain.h"
#include "testutils/hugephoto.h"
#include "quitdriver.h"
#include "imgeffectswinfixture.h"

#include "app/windowmenuitem.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/stepeffects.h"
#include "effects/routines/imageeffects.h"
#include "testutils/alertrecorder.h"
#include "ui/controls/progresswheel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QWindow>

using namespace EffectsWinTest;

class TestImgEffectsWinOpen : public ImgEffectsWinFixture {
    Q_OBJECT

private Q_SLOTS:
    void opensAPictureTitledAfterIt()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        // The title shows the platform's modified mark where "[*]" stands.
        QCOMPARE(w->windowTitle(), QStringLiteral("Image Effects - Original: photo.png[*]"));
        QCOMPARE(w->zoomImgEff, 100);
        QCOMPARE(w->PreviewPicture(), StepEffects::ChainPicture(Photo()));
        QCOMPARE(w->Chain()->Picture(0), StepEffects::ChainPicture(Photo()));
        QVERIFY(!w->isWindowModified());
        QCOMPARE(w->pageEffect->currentIndex(), 0);
        // Its entry in the Window menus goes with it.
        QCOMPARE(VaroGlobals::WindowMenus().at(2)->actions().size(), 1);
        QCOMPARE(VaroGlobals::WindowMenus().at(2)->actions().at(0)->text(),
                 QStringLiteral("Image Effects - Original: photo.png"));
        w->show();
        QTRY_COMPARE(w->centralWidget()->size(), QSize(750, 460));
        QVERIFY(w->close());
        w.take();
        QTRY_COMPARE(VaroGlobals::WindowMenus().at(2)->actions().size(), 0);
    }

    void refusesWhatIsNoPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << "missing.png" << QByteArray();
        QTest::newRow("text") << "notes.txt" << QByteArray("just words");
        QTest::newRow("broken picture") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\n garbage", 17);
        // The picture view refuses a JPEG that ends before its picture does;
        // the editor does not open it half grey.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage big(400, 300, QImage::Format_RGB32);
        big.fill(qRgb(200, 40, 90));
        QImageWriter(&buffer, "jpeg").write(big);
        QTest::newRow("truncated jpeg") << "truncated.jpg" << jpeg.left(jpeg.size() / 2);
    }
    void refusesWhatIsNoPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        const QString path = m_dir.filePath(name);
        if (!contents.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        TestUtils::AlertRecorder alerts;
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(path);
        w->show();
        // The picture is decoded while the window shows; the refusal closes it.
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 10000);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("Unable to open Image Effects."));
        QCOMPARE(alerts.alerts.at(0).explanation,
                 QStringLiteral("Please select an image before using the Image Effects feature."));
        QCOMPARE(VaroGlobals::WindowMenus().at(2)->actions().size(), 0);
    }

    void namesShownAsTheyAre()
    {
        const QString name = QStringLiteral("Tom & Jerry [*].png");
        const QString path = m_dir.filePath(name);
        QVERIFY(Photo().save(path, "PNG"));
        QScopedPointer<ImgEffectsWin> w(Open(path));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.data()));
        const QString title = QStringLiteral("Image Effects - Original: ") + name;
        QCOMPARE(w->windowHandle()->title(), title);
        Add(w.data(), "IEAddEffInvert");
        QCOMPARE(w->windowHandle()->title(), title + QLatin1Char('*'));
        // The menu shows the name, no letter taken as a shortcut.
        QAction* entry = VaroGlobals::WindowMenus().at(2)->actions().value(0);
        QVERIFY(entry);
        QCOMPARE(entry->iconText(), title);
        QCOMPARE(entry->text(), QStringLiteral("Image Effects - Original: Tom && Jerry [*].png"));
    }

    // A JPEG larger than can be decoded whole opens at the largest scale that
    // can, and the user hears of it at once.
    void photoOpenedSmallerIsSaidSo()
    {
        const QString huge = m_dir.filePath(QStringLiteral("huge.jpg"));
        VARO_WRITE_HUGE_PHOTO(huge);
        TestUtils::AlertRecorder alerts;
        QScopedPointer<ImgEffectsWin> w(new ImgEffectsWin);
        w->OpenPicture(huge);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 120000);
        QCOMPARE(w->Chain()->Picture(0).size(), QSize(17500, 13125));
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The picture is opened at a smaller size."));
        QCOMPARE(alerts.alerts.at(0).explanation,
                 QStringLiteral("\"huge.jpg\" is 20000 x 15000 pixels, more than can be opened whole. Its effects "
                                "are applied and saved at 17500 x 13125."));
        w.reset();
        QFile::remove(huge);
    }

    // Opening, pasting and saving run on workers: right after the command
    // the window is still answering, its wheel turns, and the commands that
    // would race the work are off until it ends.
    void pictureWorkLeavesTheWindowAnswering_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("open") << "open";
        QTest::newRow("paste") << "paste";
        QTest::newRow("save final") << "save";
        QTest::newRow("save question at close") << "close";
    }
    void pictureWorkLeavesTheWindowAnswering()
    {
        QFETCH(QString, command);
        const QString target = m_dir.filePath(QStringLiteral("work.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        auto offWhileWorking = [&] {
            QVERIFY(w->Busy());
            QVERIFY(w->chaseStatus->isVisibleTo(w));
            QVERIFY(!w->lblStatus->text().isEmpty());
            QVERIFY(!w->IEAddEffBlur()->isEnabled());
            QVERIFY(!w->EditPaste()->isEnabled());
            QVERIFY(!w->FileSaveFinalAs()->isEnabled());
            QVERIFY(!w->listUsed->isEnabled());
        };
        if (command == QLatin1String("open")) {
            w->OpenPicture(m_photo);
            offWhileWorking();
            QVERIFY(w->Chain()->Picture(0).isNull());
        } else {
            w->OpenPicture(m_photo);
            WaitForRender(w);
            // An empty chain renders nothing after a paste: what runs is the paste.
            if (command != QLatin1String("paste"))
                Add(w, "IEAddEffInvert");
            w->show();
            if (command == QLatin1String("paste")) {
                QImage pasted(30, 20, QImage::Format_RGB32);
                pasted.fill(qRgb(1, 2, 3));
                QGuiApplication::clipboard()->setImage(pasted);
                w->EditPaste()->trigger();
                offWhileWorking();
            } else if (command == QLatin1String("save")) {
                w->FileSaveFinalAs()->trigger();
                offWhileWorking();
                QVERIFY(w->isWindowModified());
            } else {
                // The close waits for the save without a loop of its own:
                // the window answers meanwhile, and goes once it is saved.
                TestUtils::AlertRecorder alerts(0);  // "Save As..."
                QVERIFY(!TestUtils::CloseBox(w));
                offWhileWorking();
                QTRY_VERIFY(w.isNull());
                QVERIFY(QFile::exists(target));
                return;
            }
        }
        WaitForRender(w);
        QVERIFY(!w->chaseStatus->isVisibleTo(w));
        QVERIFY(w->IEAddEffBlur()->isEnabled());
        QVERIFY(w->EditPaste()->isEnabled());
        QVERIFY(w->listUsed->isEnabled());
        if (command == QLatin1String("open"))
            QCOMPARE(w->Chain()->Picture(0), StepEffects::ChainPicture(Photo()));
        if (command == QLatin1String("save")) {
            QVERIFY(QFile::exists(target));
            QVERIFY(!w->isWindowModified());
        }
        delete w;
    }

    // The picture the chain keeps is made on the project's pools: with
    // every thread of Qt's global pool held, a picture Qt would convert
    // there still becomes the chain's, alike pixel for pixel.
    void chainPictureIsMadeOffQtsPool_data()
    {
        QTest::addColumn<QImage>("picture");
        QImage grey(2000, 1500, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.scanLine(y)[x] = uchar((x + 3 * y) & 255);
        QTest::newRow("grey") << grey;
        QTest::newRow("16-bit grey") << grey.convertToFormat(QImage::Format_Grayscale16);
        QTest::newRow("palette") << Noise({1500, 1100}).convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("1-bit") << Noise({3001, 1100}).convertToFormat(QImage::Format_Mono);
        QTest::newRow("24-bit, odd rows") << Noise({1501, 1001}).convertToFormat(QImage::Format_RGB888);
        QTest::newRow("premultiplied alpha") << Noise({1500, 1000}).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("32-bit") << Noise({1500, 1000});
        QTest::newRow("one very wide row") << Noise({70000, 1}).convertToFormat(QImage::Format_RGB888);
    }
    void chainPictureIsMadeOffQtsPool()
    {
        QFETCH(QImage, picture);
        const QImage expected = EnsurePictureBits(picture, 32);
        QImage chain;
        QVERIFY(TestUtils::FinishesWhileQtPoolHeld([&] { chain = StepEffects::ChainPicture(picture); }, 20000));
        QCOMPARE(chain.format(), expected.format());
        QCOMPARE(chain, expected);
    }
};

VARO_TEST_MAIN(TestImgEffectsWinOpen)
#include "test_imgeffectswin_open.moc"
