// The image effects window as its user drives it: opening a picture, building
// and tuning a chain, reordering it by drag, shortening it, saving, and the
// question before it closes (also on Quit). Every step's picture is checked
// against the effects applied in order to the source.
#include "testutils/heldqtpool.h"
#include "testutils/testmain.h"
#include "testutils/trackedpicture.h"
#include "testutils/hugephoto.h"
#include "quitdriver.h"
#include "releasethreadidle.h"

#include "app/quitcommand.h"
#include "app/windowmenuitem.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/picturework.h"
#include "effects/editor/stepeffects.h"
#include "effects/routines/imageeffects.h"
#include "media/view/mediadialogs.h"
#include "platform/pictureclipboard.h"
#include "platform/releasethread.h"
#include "testutils/alertrecorder.h"
#include "platform/filesizesignal.h"
#include "ui/controls/progresswheel.h"
#include "ui/controls/radslider.h"
#include "ui/controls/segviewbutton.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <optional>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <QMenuBar>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {
// One step straight through the routines, as the catalogue says to call them.
QImage Routine(const QImage& p, const ChainStep& s)
{
    switch (s.type) {
    case 1: {
        QImage q = p;
        if (s.Value(2) || s.Value(3) || s.Value(4))
            q = ColorFilterEffect::Apply(q, s.Value(2), s.Value(3), s.Value(4));
        if (s.Value(6))
            q = ContrastEffect::Apply(q, s.Value(6));
        if (s.Value(5))
            q = BrightnessEffect::Apply(q, s.Value(5));
        return q;
    }
    case 5: return ConvolutionEffect::Sharpen(p);
    case 8: return ConvolutionEffect::Blur(p);
    case 10: return Twirl(p, s.Value(2));
    case 11: return SurfaceWave(p, s.Value(2));
    case 13: return GrayscaleEffect::Apply(p, 2);
    case 14: return InvertEffect::Apply(p);
    case 15: return ScaleEffect::BilinearScale(p, p.width() * s.Value(2) / 100, p.height() * s.Value(2) / 100);
    }
    return {};
}

// The routines applied in order to the source: what the chain's slots must hold.
QList<QImage> Expected(const QImage& source, const QList<ChainStep>& steps)
{
    QList<QImage> slots{EnsurePictureBits(source, 32)};
    for (const ChainStep& step : steps)
        slots << Routine(slots.last(), step);
    return slots;
}

ChainStep Step(int type, const QStringList& params = {})
{
    return {type, QStringList{StepEffects::Name(type), QString::number(type)} + params};
}

QStringList Names(const EffectChain* chain)
{
    QStringList names;
    for (int row = 0; row < chain->ListCount(); ++row)
        names << chain->Cell(row, 0);
    return names;
}

// Makes every allocation of this process past `extra` more bytes fail, as a
// machine out of memory would; the old limit comes back when it goes.
struct MemoryLimit {
    rlimit old{};
    explicit MemoryLimit(qint64 extra)
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        getrlimit(RLIMIT_AS, &old);
        rlimit limit = old;
        limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + extra);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~MemoryLimit() { setrlimit(RLIMIT_AS, &old); }
};


// Makes every write of this process past `bytes` fail (tests run as root),
// leaving the file-size signal as the program set it.
struct WriteLimit {
    rlimit old{};
    explicit WriteLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~WriteLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};
QByteArray PngOf(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Pixels no coder can shrink: its PNG is as large as its pixels, and takes
// a while to write.
QImage Noise(QSize size, quint32 seed = 3)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y)
        rng.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    return image;
}

QImage Photo(QSize size = {48, 36})
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    return image;
}
} // namespace

class TestImgEffectsWin : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_photo;

    // A window on the fixture photo (by default), not shown, its picture opened.
    ImgEffectsWin* Open(const QString& file = QString())
    {
        auto* w = new ImgEffectsWin;
        w->OpenPicture(file.isEmpty() ? m_photo : file);
        WaitForRender(w);
        return w;
    }

    static void WaitForRender(ImgEffectsWin* w)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
    }

    static void Add(ImgEffectsWin* w, const char* item)
    {
        w->MenuItem(QString::fromLatin1(item))->trigger();
        WaitForRender(w);
    }

    static void CompareSlots(ImgEffectsWin* w, const QList<QImage>& expected)
    {
        QCOMPARE(w->Chain()->ListCount() + 1, expected.size());
        for (int slot = 0; slot < expected.size(); ++slot) {
            if (w->Chain()->Picture(slot) != expected.at(slot))
                QFAIL(qPrintable(QStringLiteral("slot %1 differs").arg(slot)));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_photo = m_dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(Photo().save(m_photo));
    }

    void init()
    {
        PictureSaver::SetChooseHook({});
    }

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

    void chainBuiltTunedReorderedAndShortened()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        w->show();
        QSignalSpy rendered(w.data(), &ImgEffectsWin::stepRendered);
        const QImage src = Photo();

        // Effects without parameters render when added; Twirl starts as a
        // copy of its input and renders nothing.
        Add(w.data(), "IEAddEffInvert");
        Add(w.data(), "IEAddEffBlur");
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffGray");
        QCOMPARE(Names(w->Chain()), (QStringList{"Invert", "Blur", "Twirl", "Grayscale"}));
        QCOMPARE(w->Chain()->Picture(3).cacheKey(), w->Chain()->Picture(2).cacheKey());
        QCOMPARE(rendered.size(), 3);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(8), Step(10), Step(13)}));
        QVERIFY(w->isWindowModified());
        QCOMPARE(w->listUsed->SelectedRow(), 3);
        QCOMPARE(w->pageEffect->currentIndex(), 13);
        QCOMPARE(w->PreviewPicture(), w->Chain()->Picture(4));

        // Tuning the Twirl renders it and the step after it, not those before.
        rendered.clear();
        w->listUsed->SelectRow(2);
        QCOMPARE(w->pageEffect->currentIndex(), 10);
        QCOMPARE(w->PreviewPicture().cacheKey(), w->Chain()->Picture(3).cacheKey());
        QCOMPARE(rendered.size(), 0);
        const qint64 blurKey = w->Chain()->Picture(2).cacheKey();
        w->slidTwirl->setValue(90);
        QCOMPARE(w->Chain()->Cell(2, 2), QStringLiteral("90"));
        WaitForRender(w.data());
        QCOMPARE(rendered.size(), 2);
        QCOMPARE(rendered.at(0).at(0).toInt(), 2);
        QCOMPARE(rendered.at(1).at(0).toInt(), 3);
        QCOMPARE(w->Chain()->Picture(2).cacheKey(), blurKey);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(8), Step(10, {"90"}), Step(13)}));
        QCOMPARE(w->PreviewPicture(), w->Chain()->Picture(3));

        // Drag Grayscale (row 3) above Blur (row 1): rows 1 on render again.
        rendered.clear();
        w->listUsed->SelectRow(3);
        DragRow(w.data(), 3, 1);
        QCOMPARE(Names(w->Chain()), (QStringList{"Invert", "Grayscale", "Blur", "Twirl"}));
        QCOMPARE(w->listUsed->SelectedRow(), 1);
        WaitForRender(w.data());
        QTRY_COMPARE(rendered.size(), 3);
        QCOMPARE(rendered.at(0).at(0).toInt(), 1);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(13), Step(8), Step(10, {"90"})}));

        // Remove the selected Grayscale: the rows after it render again.
        rendered.clear();
        w->IEUsedEffRemove()->trigger();
        WaitForRender(w.data());
        QCOMPARE(Names(w->Chain()), (QStringList{"Invert", "Blur", "Twirl"}));
        QCOMPARE(w->listUsed->SelectedRow(), 1);
        QCOMPARE(rendered.size(), 2);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(8), Step(10, {"90"})}));

        // Removing the selected last row renders nothing.
        rendered.clear();
        w->listUsed->SelectRow(2);
        w->IERemEffBtn_Action();
        QCOMPARE(w->listUsed->SelectedRow(), 1);
        QVERIFY(!w->Rendering());
        QCOMPARE(rendered.size(), 0);

        // Emptied: the source shows and nothing is left unsaved.
        w->IERemEffBtn_Action();
        w->IERemEffBtn_Action();
        WaitForRender(w.data());
        QCOMPARE(w->Chain()->ListCount(), 0);
        QCOMPARE(w->listUsed->SelectedRow(), -1);
        QCOMPARE(w->PreviewPicture(), w->Chain()->Picture(0));
        QVERIFY(!w->isWindowModified());
        QCOMPARE(w->pageEffect->currentIndex(), 0);
    }

    void slidersWriteTheirCells()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffLevels");
        Add(w.data(), "IEAddEffScale");
        QCOMPARE(w->slidScale->value(), 100);
        w->slidScale->setValue(250);
        QCOMPARE(w->Chain()->Cell(1, 2), QStringLiteral("250"));
        QCOMPARE(w->lblPercent->text(), QStringLiteral("250%"));
        WaitForRender(w.data());
        QCOMPARE(w->Chain()->Final().size(), QSize(120, 90));

        w->listUsed->SelectRow(0);
        w->slidR->setValue(-35);
        w->slidContrast->setValue(20);
        WaitForRender(w.data());
        QCOMPARE(w->Chain()->Cell(0, 2), QStringLiteral("-35"));
        QCOMPARE(w->Chain()->Cell(0, 6), QStringLiteral("20"));
        CompareSlots(w.data(), Expected(Photo(), {Step(1, {"-35", "", "", "", "20"}), Step(15, {"250"})}));

        // Selecting the row again loads its values and renders nothing.
        w->listUsed->SelectRow(1);
        w->listUsed->SelectRow(0);
        QVERIFY(!w->Rendering());
        QCOMPARE(w->slidR->value(), -35);
        QCOMPARE(w->slidContrast->value(), 20);
    }

    void renderLocksTheChainAndNewerValueWins()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        QSignalSpy rendered(w.data(), &ImgEffectsWin::stepRendered);
        w->IEAddEffBlur()->trigger();
        // The render runs off the GUI thread; until it ends the chain cannot
        // change under it.
        QVERIFY(w->Rendering());
        QVERIFY(!w->listUsed->isEnabled());
        QVERIFY(!w->IEAddEffInvert()->isEnabled());
        QVERIFY(!w->IEUsedEffRemove()->isEnabled());
        QVERIFY(!w->EditPaste()->isEnabled());
        QVERIFY(!w->FileSaveFinalAs()->isEnabled());
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Rendering..."));
        w->IEAddEffInvert()->trigger();
        QCOMPARE(w->Chain()->ListCount(), 1);
        WaitForRender(w.data());
        QVERIFY(w->listUsed->isEnabled());
        QVERIFY(w->IEAddEffInvert()->isEnabled());
        QCOMPARE(w->lblStatus->text(), QString());

        // Three quick values of one step: only the last one's picture lands.
        Add(w.data(), "IEAddEffWave");
        rendered.clear();
        w->slidWave->setValue(10);
        w->slidWave->setValue(20);
        w->slidWave->setValue(30);
        WaitForRender(w.data());
        QCOMPARE(rendered.size(), 1);
        CompareSlots(w.data(), Expected(Photo(), {Step(8), Step(11, {"30"})}));
    }

    void progressBarOnTheRenderedRowOnly_data()
    {
        QTest::addColumn<QList<QPoint>>("reports");  // (current, total) in order
        QTest::addColumn<int>("width");
        QTest::newRow("none yet") << QList<QPoint>{{0, 100}} << 0;
        QTest::newRow("half") << QList<QPoint>{{0, 100}, {50, 100}} << 12;
        QTest::newRow("done") << QList<QPoint>{{100, 100}} << 24;
        QTest::newRow("truncated") << QList<QPoint>{{2, 7}} << 6;
        QTest::newRow("never shrinks") << QList<QPoint>{{2, 3}, {1, 3}} << 16;
        QTest::newRow("no total") << QList<QPoint>{{5, 0}} << 0;
    }
    void progressBarOnTheRenderedRowOnly()
    {
        QFETCH(QList<QPoint>, reports);
        QFETCH(int, width);
        QScopedPointer<ImgEffectsWin> w(Open());
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffTwirl");
        w->listUsed->SelectRow(-1);
        w->NowRenderingRow = 1;
        for (const QPoint& r : reports)
            w->MyProgress1_OnProg(r.x(), r.y());
        // The bar runs along the bottom of row 1's icon; row 0, the same
        // effect with the same shared icon, shows none.
        const QImage shot = w->listUsed->viewport()->grab().toImage();
        const QRect icon1 = w->listUsed->visualRect(w->listUsed->model()->index(1, 0));
        const QRgb bar = qRgb(107, 176, 246);
        auto barWidth = [&](int rowTop) {
            int n = 0;
            const int y = rowTop + 1 + 22;
            while (n < 24 && shot.pixel(3 + n, y) == bar)
                ++n;
            return n;
        };
        QCOMPARE(barWidth(icon1.top()), width);
        QCOMPARE(barWidth(0), 0);
    }

    void closingDuringARenderWaitsForIt()
    {
        TestUtils::AlertRecorder alerts(1);  // "Don't Save"
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        w->IEAddEffEmboss()->trigger();
        QVERIFY(w->Rendering());
        QVERIFY(w->close());
        QCOMPARE(alerts.alerts.size(), 1);
        QTRY_VERIFY(w.isNull());
    }

    // Closing lets go of the window's pictures off the window's thread,
    // whether the chain is idle (the preview showing the source) or still
    // renders from it; a render is given up, not waited for.
    void closingFreesPicturesElsewhere_data()
    {
        QTest::addColumn<bool>("rendering");
        QTest::newRow("idle, the source shown") << false;
        QTest::newRow("rendering from the source") << true;
    }
    void closingFreesPicturesElsewhere()
    {
        QFETCH(bool, rendering);
        TestUtils::AlertRecorder alerts(1);  // "Don't Save"
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        if (rendering)
            Add(w.data(), "IEAddEffTwirl");
        w->Chain()->SetPicture(0, TestUtils::TrackedPicture({1500, 1500}));
        w->ReRenderFromRowOn(0);
        QCOMPARE(w->Rendering(), rendering);
        if (!rendering)
            QCOMPARE(w->PreviewPicture().size(), QSize(1500, 1500));
        QVERIFY(w->close());
        QTRY_VERIFY(w.isNull());
        QTRY_VERIFY(TestUtils::g_pictureFreedOn.load());
        QVERIFY(TestUtils::g_pictureFreedOn.load() != QThread::currentThread());
        QCOMPARE(alerts.alerts.size(), rendering ? 1 : 0);
    }

    // Closing, or Quit, while the picture is still being opened gives the
    // open up at once: the decode stops, and nothing of it comes back.
    void closingGivesUpAnOpeningPicture_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("close box") << false;
        QTest::newRow("quit") << true;
    }
    void closingGivesUpAnOpeningPicture()
    {
        QFETCH(bool, quit);
        const QString huge = m_dir.filePath(QStringLiteral("huge.jpg"));
        if (!QFile::exists(huge))
            VARO_WRITE_HUGE_PHOTO(huge);
        QVERIFY(PictureWork::Pool().waitForDone(20000));
        TestUtils::AlertRecorder alerts;
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(huge);
        w->show();
        QVERIFY(w->Busy());
        QElapsedTimer closing;
        closing.start();
        if (quit)
            VaroGlobals::QuitCommand();
        else
            QVERIFY(w->close());
        // Opening this photo takes seconds; the close returns at once.
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QTRY_VERIFY(w.isNull());
        // Once the work has ended, anything it could still send has been
        // sent: nothing comes. It ends soon after the cancel (the decoder's
        // own tests see that), but on a loaded machine that can still take
        // seconds, so the wait is as long as a whole decode could take.
        QVERIFY(PictureWork::Pool().waitForDone(60000));
        QTest::qWait(50);
        QVERIFY(alerts.alerts.isEmpty());
    }

    // "Save As..." in the close question while a step renders (a paste that
    // landed or a value changed during the question) waits for the render
    // and saves the chain's final picture; no effect is said to have failed.
    void closeQuestionSaveAsWaitsForTheRender()
    {
        const QImage source = Photo({400, 300});
        const QString file = m_dir.filePath(QStringLiteral("render-at-close.png"));
        QVERIFY(source.save(file));
        const QString target = m_dir.filePath(QStringLiteral("saved-at-close.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = Open(file);
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffWave");
        Add(w.data(), "IEAddEffBlur");
        w->listUsed->SelectRow(0);
        QList<Platform::AlertRecord> alerts;
        bool renderingWhenAnswered = false;
        QList<ChainStep> steps;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() == 1) {
                w->slidTwirl->setValue(200);
                steps = w->Chain()->Steps(0);
                renderingWhenAnswered = w->Rendering();
            }
            return 0;  // "Save As..."
        });
        // The window stays until the render and the save are done.
        QVERIFY(!TestUtils::CloseBox(w));
        QVERIFY(renderingWhenAnswered);
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w.isNull());
        Platform::SetAlertHook({});
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        QCOMPARE(steps.at(0).Value(2), 200);
        QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                 Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
    }

    // The question stays up while a render ends (its loop runs the
    // program's events, as the real question's does): it is asked once,
    // and its answer alone decides; "Save As..." saves once, after it.
    void closeQuestionOutlivesTheRender_data()
    {
        QTest::addColumn<int>("answer");   // 0 Save As..., 2 Cancel
        QTest::newRow("save as") << 0;
        QTest::newRow("cancel") << 2;
    }
    void closeQuestionOutlivesTheRender()
    {
        QFETCH(int, answer);
        const bool save = answer == 0;
        const QImage source = Photo({400, 300});
        const QString file = m_dir.filePath(QStringLiteral("render-under-question.png"));
        QVERIFY(source.save(file));
        const QString target = m_dir.filePath(QStringLiteral("saved-after-question.png"));
        QFile::remove(target);
        int asked = 0;
        PictureSaver::SetChooseHook([&](const QString&) {
            ++asked;
            return target;
        });
        QPointer<ImgEffectsWin> w = Open(file);
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffWave");
        w->listUsed->SelectRow(0);
        QList<Platform::AlertRecord> alerts;
        QList<ChainStep> steps;
        bool renderEnded = false;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() == 1) {
                w->slidTwirl->setValue(200);
                steps = w->Chain()->Steps(0);
                renderEnded = QTest::qWaitFor([&] { return !w || !w->Rendering(); }, 20000);
            }
            return answer;
        });
        QVERIFY(!TestUtils::CloseBox(w));
        if (save)
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 20000);
        // Settle: no second question, no second save.
        QTest::qWait(200);
        Platform::SetAlertHook({});
        PictureSaver::SetChooseHook({});
        QVERIFY(renderEnded);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(asked, save ? 1 : 0);
        QCOMPARE(w.isNull(), save);
        if (save) {
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
        } else {
            QVERIFY(w->isVisible());
            QVERIFY(!QFile::exists(target));
            delete w;
        }
    }

    // Save Final As pressed while a reorder waits on its timer: the save
    // waits for the render, and the window may be closed (or the program
    // quit) meanwhile. The save then wants nothing of the window any more;
    // the close question alone decides what is saved.
    void closedWhileASaveWaits_data()
    {
        QTest::addColumn<QString>("closeBy");   // "", "close box", "quit"
        QTest::addColumn<int>("answer");        // 0 Save As..., 1 Don't Save
        QTest::addColumn<bool>("saved");
        QTest::newRow("not closed: saved after the render") << "" << 0 << true;
        QTest::newRow("close box, don't save") << "close box" << 1 << false;
        QTest::newRow("close box, save as") << "close box" << 0 << true;
        QTest::newRow("quit, don't save") << "quit" << 1 << false;
        QTest::newRow("quit, save as") << "quit" << 0 << true;
    }
    void closedWhileASaveWaits()
    {
        QFETCH(QString, closeBy);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        const QString target = m_dir.filePath(QStringLiteral("waited.png"));
        QFile::remove(target);
        int asked = 0;
        PictureSaver::SetChooseHook([&](const QString&) {
            ++asked;
            return target;
        });
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffWave");
        Add(w.data(), "IEAddEffBlur");
        Add(w.data(), "IEAddEffInvert");
        DragRow(w.data(), 3, 0);
        QVERIFY(w->timerReorder->isActive());
        const QList<ChainStep> reordered = w->Chain()->Steps(0);

        // The close comes with the first rendered row, while the save waits
        // for the last.
        TestUtils::AlertRecorder alerts(answer);
        QMetaObject::Connection closing = connect(w.data(), &ImgEffectsWin::stepRendered, this, [&] {
            disconnect(closing);
            if (closeBy == QLatin1String("close box"))
                w->close();
            else if (closeBy == QLatin1String("quit"))
                VaroGlobals::QuitCommand();
        });
        w->FileSaveFinalAs()->trigger();
        if (closeBy.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(asked == 1 && !w->Busy(), 20000);
            QVERIFY(alerts.alerts.isEmpty());
            QVERIFY(!w->isWindowModified());
            delete w;
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 20000);
            QCOMPARE(alerts.alerts.size(), 1);
            QCOMPARE(alerts.alerts.at(0).message,
                     QStringLiteral("Do you want to save this picture before closing?"));
            // Settle: nothing of the save may follow the closed window.
            QTest::qWait(100);
            QCOMPARE(asked, saved ? 1 : 0);
        }
        QCOMPARE(QFile::exists(target), saved);
        if (saved)
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(Photo(), reordered).last().convertToFormat(QImage::Format_RGB32));
    }

    // The list is off while the rows after a removed one render again; the
    // keyboard comes back to it, so the next Delete removes the next row.
    void deleteAfterDeleteGoesOnRemoving()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        w->show();
        QApplication::setActiveWindow(w.data());
        QVERIFY(QTest::qWaitForWindowActive(w.data()));
        for (int i = 0; i < 3; ++i)
            Add(w.data(), "IEAddEffInvert");
        w->listUsed->SelectRow(0);
        w->listUsed->setFocus();
        for (int left : {2, 1}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            QCOMPARE(w->Chain()->ListCount(), left);
            QVERIFY(w->Rendering());
            WaitForRender(w.data());
            QCOMPARE(QApplication::focusWidget(), w->listUsed);
        }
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

    void addCommandsOffWhenTheChainIsFull()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        for (int i = 0; i < EffectChain::kMaxSteps - 1; ++i)
            w->IEAddEffTwirl()->trigger();
        QVERIFY(w->IEAddEffBlur()->isEnabled());
        w->IEAddEffTwirl()->trigger();
        QCOMPARE(w->Chain()->ListCount(), 255);
        QVERIFY(!w->IEAddEffBlur()->isEnabled());
        QVERIFY(!w->IEAddEffLevels()->isEnabled());
        QVERIFY(!w->IENewEffBtn->isEnabled());
        w->IERemEffBtn_Action();
        QVERIFY(w->IEAddEffBlur()->isEnabled());
    }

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
        QVERIFY(PictureWork::Pool().waitForDone(60000));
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

    // A row dragged from another window's list is no row of this chain: the
    // list takes drops from itself only.
    void rowFromAnotherWindowIsRefused()
    {
        QScopedPointer<ImgEffectsWin> a(Open());
        QScopedPointer<ImgEffectsWin> b(Open());
        a->show();
        b->show();
        Add(a.data(), "IEAddEffInvert");
        for (const char* item : {"IEAddEffInvert", "IEAddEffBlur", "IEAddEffGray"})
            Add(b.data(), item);
        // B's last drag began on row 0; A's drag now carries A's row 0.
        DragRow(b.data(), 0, 0);
        Q_EMIT a->listUsed->DragRow(0);
        QScopedPointer<QMimeData> mime(a->listUsed->RowMimeData(0));
        EffectListView* list = b->listUsed;
        const QPoint at = list->visualRect(list->model()->index(2, 0)).bottomLeft() + QPoint(5, -2);
        QDragEnterEvent enter(at, Qt::MoveAction, mime.data(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, mime.data(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QTest::qWait(700);  // the reorder timer's time
        WaitForRender(b.data());
        QCOMPARE(Names(b->Chain()), (QStringList{"Invert", "Blur", "Grayscale"}));
        CompareSlots(b.data(), Expected(Photo(), {Step(14), Step(8), Step(13)}));
    }

    // A step that could not be rendered for want of memory shows as failed,
    // and no save pretends the chain is done until it renders or goes.
    void failedStepIsShownAndRefusesSaves()
    {
        const QString large = m_dir.filePath(QStringLiteral("large.png"));
        QImage picture(2000, 1500, QImage::Format_RGB32);
        picture.fill(qRgb(30, 60, 90));
        QVERIFY(picture.save(large, "PNG", 100));
        QScopedPointer<ImgEffectsWin> w(Open(large));
        Add(w.data(), "IEAddEffScale");
        Add(w.data(), "IEAddEffInvert");
        w->listUsed->SelectRow(0);
        TestUtils::AlertRecorder alerts;
        {
            // 500% needs 300 MB more than there is.
            MemoryLimit limit(200LL << 20);
            w->slidScale->setValue(500);
            WaitForRender(w.data());
        }
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The effect could not be applied."));
        QCOMPARE(w->FailedRow(), 0);
        QVERIFY(w->isWindowModified());

        const QString target = m_dir.filePath(QStringLiteral("unfinished.png"));
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        w->listUsed->SelectRow(1);
        w->FileSaveCurrentAs()->trigger();
        WaitForRender(w.data());
        QCOMPARE(alerts.alerts.size(), 3);
        QCOMPARE(alerts.alerts.at(1).message, QStringLiteral("The picture could not be saved."));
        QVERIFY(alerts.alerts.at(1).explanation.contains(QLatin1String("\"Scale\"")));
        QVERIFY(!QFile::exists(target));
        QVERIFY(w->isWindowModified());

        // Rendered again at a size that fits, it saves.
        w->listUsed->SelectRow(0);
        w->slidScale->setValue(50);
        WaitForRender(w.data());
        QCOMPARE(w->FailedRow(), -1);
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        QCOMPARE(alerts.alerts.size(), 3);
        QVERIFY(QFile::exists(target));
        QVERIFY(!w->isWindowModified());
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

    // The suggested name goes to the dialog as one name; Return saves under it.
    void suggestedNameWithQuotesIsOneName()
    {
        const QString suggested = m_dir.filePath(QStringLiteral("it's \"quoted\" & \u0442\u0435\u0441\u0442 effects.png"));
        bool answered = false;
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(20, answer);
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            [&] { QVERIFY(edit); QCOMPARE(edit->text(), QFileInfo(suggested).fileName()); }();
            QTest::keyClick(edit ? static_cast<QWidget*>(edit) : dialog, Qt::Key_Return);
            answered = true;
        };
        QTimer::singleShot(20, answer);
        const QString chosen = PictureSaver::ChooseTarget(nullptr, suggested).path;
        QVERIFY(answered);
        QCOMPARE(chosen, suggested);
    }

    // The type chosen in the save dialog decides what a name without the
    // suffix of a type is written as; an existing file of the name actually
    // written is asked about first.
    void saveDialogChosenTypeIsWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existing");  // a file there before, or none
        QTest::addColumn<int>("answer");        // to the replace question: 0 Yes, 1 No
        QTest::addColumn<QString>("written");   // none: nothing written
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("no suffix") << "mypic" << "" << 0 << "mypic.jpeg" << QByteArray("jpeg");
        QTest::newRow("suffix of no type") << "v1.final" << "" << 0 << "v1.final.jpeg" << QByteArray("jpeg");
        QTest::newRow("suffix of a type wins") << "pic.bmp" << "" << 0 << "pic.bmp" << QByteArray("bmp");
        QTest::newRow("name written exists, replaced")
            << "v2.final" << "v2.final.jpeg" << 0 << "v2.final.jpeg" << QByteArray("jpeg");
        QTest::newRow("name written exists, kept") << "v3.final" << "v3.final.jpeg" << 1 << "" << QByteArray();
    }
    void saveDialogChosenTypeIsWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QString, existing);
        QFETCH(int, answer);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        QByteArray before;
        if (!existing.isEmpty()) {
            QImage old(8, 8, QImage::Format_RGB32);
            old.fill(Qt::red);
            QVERIFY(old.save(dir.filePath(existing), "PNG"));
            QFile f(dir.filePath(existing));
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");

        // The user picks JPEG, types the name and presses Return.
        bool answered = false;
        std::function<void()> answerDialog = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(20, answerDialog);
                return;
            }
            dialog->selectNameFilter(QStringLiteral("JPEG (*.jpeg)"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            [&] { QVERIFY(edit); }();
            edit->setText(dir.filePath(typed));
            QTest::keyClick(edit, Qt::Key_Return);
            answered = true;
        };
        QTimer::singleShot(20, answerDialog);
        QStringList asked;
        MediaDialogs::SetReplaceHook([&](const QString& path) {
            asked << QFileInfo(path).fileName();
            return answer == 0;
        });
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        MediaDialogs::SetReplaceHook({});
        QVERIFY(answered);
        QCOMPARE(asked, existing.isEmpty() ? QStringList() : QStringList{existing});
        // Only the file named is there: nothing under the typed name.
        QStringList files = existing.isEmpty() ? QStringList() : QStringList{existing};
        if (!written.isEmpty() && !files.contains(written))
            files << written;
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
        if (written.isEmpty()) {
            QFile f(dir.filePath(existing));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            QVERIFY(w->isWindowModified());
            return;
        }
        QImageReader reader(dir.filePath(written));
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), w->Chain()->Final().size());
        QVERIFY(!w->isWindowModified());
    }

    void savesFinalAndSelected()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");
        Add(w.data(), "IEAddEffGray");
        Add(w.data(), "IEAddEffSharp");
        w->listUsed->SelectRow(0);
        QVERIFY(w->isWindowModified());

        QString chosen;
        PictureSaver::SetChooseHook([&](const QString& suggested) {
            [&] { QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("photo effects.png")); }();
            return chosen;
        });
        chosen = m_dir.filePath(QStringLiteral("final.png"));
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        QCOMPARE(QImage(chosen).convertToFormat(w->Chain()->Final().format()), w->Chain()->Final());
        QVERIFY(!w->isWindowModified());

        w->listUsed->SelectRow(1);
        QVERIFY(w->isWindowModified());
        chosen = m_dir.filePath(QStringLiteral("selected.png"));
        w->FileSaveCurrentAs()->trigger();
        WaitForRender(w.data());
        QCOMPARE(QImage(chosen).convertToFormat(w->Chain()->Picture(2).format()), w->Chain()->Picture(2));
        QVERIFY(!w->isWindowModified());

        // Cancelling the choice leaves the mark.
        w->listUsed->SelectRow(0);
        chosen.clear();
        w->FileSaveFinalAs()->trigger();
        QVERIFY(w->isWindowModified());
    }

    void refusedSaveIsReportedAndOldFileStays()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffInvert");
        const QString target = m_dir.filePath(QStringLiteral("old.png"));
        QImage old(8, 8, QImage::Format_RGB32);
        old.fill(Qt::red);
        QVERIFY(old.save(target));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        TestUtils::AlertRecorder alerts;
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        {
            // The program's start-up, not the test, keeps the limit's signal
            // from ending it.
            std::signal(SIGXFSZ, SIG_DFL);
            Platform::IgnoreFileSizeSignal();
            WriteLimit limit(64);
            w->FileSaveFinalAs()->trigger();
            WaitForRender(w.data());
        }
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The picture could not be saved."));
        // The reason and the file, as the user reads them.
        QCOMPARE(alerts.alerts.at(0).explanation,
                 QStringLiteral("The file would be larger than this system allows (old.png)"));
        QVERIFY(w->isWindowModified());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");        // 0 Save As..., 1 Don't Save, 2 Cancel
        QTest::addColumn<bool>("chooseFile");   // the save dialog gives a file
        QTest::addColumn<bool>("closes");
        QTest::newRow("save as, saved") << 0 << true << true;
        QTest::newRow("save as, dialog cancelled") << 0 << false << false;
        QTest::newRow("don't save") << 1 << false << true;
        QTest::newRow("cancel") << 2 << false << false;
    }
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, closes);
        const QString target = m_dir.filePath(QStringLiteral("closing.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return chooseFile ? target : QString(); });
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        Add(w.data(), "IEAddEffInvert");
        TestUtils::AlertRecorder alerts(answer);
        // "Save As..." closes once the picture is written, on a worker; the
        // other answers decide at once.
        QCOMPARE(TestUtils::CloseBox(w), closes && answer != 0);
        QTRY_VERIFY(!w || !w->Busy());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        QCOMPARE(alerts.alerts.at(0).explanation, QStringLiteral("If you don't save, your changes will be lost."));
        QCOMPARE(alerts.alerts.at(0).buttons, (QStringList{"Save As...", "Don't Save", "Cancel"}));
        QCOMPARE(QFile::exists(target), chooseFile);
        if (closes) {
            QTRY_VERIFY(w.isNull());
        } else {
            QVERIFY(w->isVisible());
            QVERIFY(w->isWindowModified());
            delete w;
        }
    }

    void unmodifiedWindowClosesWithoutAsking()
    {
        TestUtils::AlertRecorder alerts;
        QPointer<ImgEffectsWin> w = Open();
        w->show();
        QVERIFY(w->close());
        QVERIFY(alerts.alerts.isEmpty());
    }

    void quitAsksEachModifiedWindowFirst()
    {
        QPointer<ImgEffectsWin> a = Open();
        QPointer<ImgEffectsWin> b = Open();
        QPointer<ImgEffectsWin> clean = Open();
        QWidget main;
        for (QWidget* w : {static_cast<QWidget*>(a.data()), static_cast<QWidget*>(b.data()),
                           static_cast<QWidget*>(clean.data()), &main})
            w->show();
        Add(a.data(), "IEAddEffInvert");
        Add(b.data(), "IEAddEffBlur");

        // Cancel in the first question ends the quit: everything stays.
        {
            TestUtils::AlertRecorder alerts(2);
            QVERIFY(!VaroGlobals::CloseWindowsThatAsk());
            QCOMPARE(alerts.alerts.size(), 1);
        }
        QVERIFY(a && a->isVisible());
        QVERIFY(b && b->isVisible());
        QVERIFY(main.isVisible());

        // "Don't Save" in each: both modified windows ask, the clean one does not.
        {
            TestUtils::AlertRecorder alerts(1);
            VaroGlobals::QuitCommand();
            QCOMPARE(alerts.alerts.size(), 2);
        }
        QTRY_VERIFY(a.isNull() && b.isNull() && clean.isNull());
        QVERIFY(!main.isVisible());
    }

    // The desktop session's end asks each modified window's question as
    // Quit does and waits for the save chosen there; a window that stays
    // open (Cancel, or a save that failed) cancels the end. The program
    // itself runs on: the session ends it.
    void sessionEndAsksTheModifiedWindows_data()
    {
        QTest::addColumn<int>("answer");   // 0 Save As..., 1 Don't Save, 2 Cancel
        QTest::addColumn<bool>("refused"); // the save's folder is a file
        QTest::addColumn<bool>("ends");
        QTest::newRow("save as, saved") << 0 << false << true;
        QTest::newRow("save as, the folder refused") << 0 << true << false;
        QTest::newRow("don't save") << 1 << false << true;
        QTest::newRow("cancel") << 2 << false << false;
    }
    void sessionEndAsksTheModifiedWindows()
    {
        QFETCH(int, answer);
        QFETCH(bool, refused);
        QFETCH(bool, ends);
        const QString target = refused ? m_photo + QStringLiteral("/session.png")
                                       : m_dir.filePath(QStringLiteral("session.png"));
        QFile::remove(target);
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = Open();
        QPointer<ImgEffectsWin> clean = Open();
        QWidget main;
        for (QWidget* shown : {static_cast<QWidget*>(w.data()), static_cast<QWidget*>(clean.data()), &main})
            shown->show();
        Add(w.data(), "IEAddEffInvert");
        const QList<ChainStep> steps = w->Chain()->Steps(0);
        TestUtils::AlertRecorder alerts(answer);
        QCOMPARE(VaroGlobals::AskBeforeSessionEnds(), ends);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        PictureSaver::SetChooseHook({});
        QCOMPARE(alerts.alerts.size(), refused ? 2 : 1);
        // Nothing is closed but what was asked, and nothing quits.
        QVERIFY(clean && clean->isVisible());
        QVERIFY(main.isVisible());
        QVERIFY(!Platform::QuitRequested());
        QCOMPARE(w.isNull(), ends);
        if (answer == 0 && !refused)
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(Photo(), steps).last().convertToFormat(QImage::Format_RGB32));
        if (!ends) {
            QVERIFY(w->isVisible() && w->isWindowModified());
            for (const Platform::AlertRecord& alert : std::as_const(alerts.alerts))
                QCOMPARE(alert.owner.data(), static_cast<QWidget*>(w.data()));
            delete w;
        }
        delete clean;
    }

    // A window that goes by itself while another window's close question is
    // up: its close's save ends, or its picture is refused. The question is
    // its own window's, over it; it stays up through the other's going and
    // is answered after it, and its window's chain is saved or kept as the
    // answer says. The alerts are the real boxes, answered by their buttons.
    void windowGoesUnderAnothersQuestion_data()
    {
        QTest::addColumn<QString>("closeBy");   // what asks A's question: "quit", "close box"
        QTest::addColumn<bool>("refused");      // B's picture refused, else B's close save ends
        QTest::newRow("quit, the other's save ends") << "quit" << false;
        QTest::newRow("close box, the other's save ends") << "close box" << false;
        QTest::newRow("close box, the other's picture refused") << "close box" << true;
    }
    void windowGoesUnderAnothersQuestion()
    {
        QFETCH(QString, closeBy);
        QFETCH(bool, refused);
        const QString sourceB = m_dir.filePath(refused ? QStringLiteral("b-damaged.png") : QStringLiteral("b-source.png"));
        if (refused) {
            QFile damaged(sourceB);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(PngOf(Photo()).left(60));
        } else {
            QVERIFY(Photo({64, 48}).save(sourceB));
        }
        const QString targetA = m_dir.filePath(QStringLiteral("a-saved.png"));
        const QString targetB = m_dir.filePath(QStringLiteral("b-saved.png"));
        QFile::remove(targetA);
        QFile::remove(targetB);
        PictureSaver::SetChooseHook([&](const QString& suggested) {
            return suggested.contains(QLatin1String("b-source")) ? targetB : targetA;
        });
        QPointer<ImgEffectsWin> a = Open();
        a->show();
        Add(a.data(), "IEAddEffInvert");
        const QList<ChainStep> stepsA = a->Chain()->Steps(0);
        QWidget main;
        main.show();

        // B's work waits for the held workers until A's question is up.
        std::optional<TestUtils::HeldQtPool> held;
        const auto click = [](QMessageBox* box, const QString& caption) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == caption)
                    return button->click();
            }
            QFAIL(qPrintable(QStringLiteral("no button ") + caption));
        };
        const QString question = QStringLiteral("Do you want to save this picture before closing?");
        const QString answerA = refused ? QStringLiteral("Cancel") : QStringLiteral("Save As...");
        QPointer<ImgEffectsWin> b;
        bool bAsked = refused;
        QPointer<QMessageBox> questionA;
        bool questionOverA = false;
        bool bGoneUnderQuestion = false;
        QStringList shown;
        Platform::SetAlertShownHook([&](QMessageBox* box) {
            shown << box->text();
            if (box->text() == question && !bAsked) {
                bAsked = true;
                click(box, QStringLiteral("Save As..."));
            } else if (box->text() == question) {
                questionA = box;
                questionOverA = box->parentWidget() == a.data();
                // A answers once B has gone, or after a while when it never does.
                const auto answer = [&, box] {
                    bGoneUnderQuestion = b.isNull() && !questionA.isNull();
                    if (questionA)
                        click(box, answerA);
                };
                connect(b.data(), &QObject::destroyed, box, [answer] { QTimer::singleShot(0, answer); });
                QTimer::singleShot(20000, box, answer);
                held.reset();
            } else {
                click(box, QStringLiteral("OK"));
            }
        });
        if (refused) {
            held.emplace(&PictureWork::Pool());
            b = new ImgEffectsWin;
            b->OpenPicture(sourceB);
            b->show();
            QVERIFY(b->Busy());
        } else {
            b = Open(sourceB);
            b->show();
            Add(b.data(), "IEAddEffInvert");
            held.emplace(&PictureWork::Pool());
            // B's close box, "Save As...": B saves and waits. Quit comes
            // to A first: A was opened first.
            QVERIFY(!TestUtils::CloseBox(b));
            QVERIFY(b && b->Busy());
        }
        QApplication::setActiveWindow(b);
        if (closeBy == QLatin1String("quit"))
            VaroGlobals::QuitCommand();
        else
            QVERIFY(!TestUtils::CloseBox(a));
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(b.isNull(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!a || !a->Busy(), 20000);
        QTRY_VERIFY(questionA.isNull());
        Platform::SetAlertShownHook({});
        PictureSaver::SetChooseHook({});
        QVERIFY(questionOverA);
        QVERIFY(bGoneUnderQuestion);
        if (refused) {
            QVERIFY(shown.contains(QStringLiteral("Unable to open Image Effects.")));
            QVERIFY(a && a->isVisible() && a->isWindowModified());
            QCOMPARE(a->Chain()->Steps(0).size(), stepsA.size());
            QVERIFY(!QFile::exists(targetA));
            delete a;
            return;
        }
        QVERIFY(QFile::exists(targetB));
        QTRY_VERIFY_WITH_TIMEOUT(a.isNull(), 20000);
        QCOMPARE(QImage(targetA).convertToFormat(QImage::Format_RGB32),
                 Expected(Photo(), stepsA).last().convertToFormat(QImage::Format_RGB32));
        if (closeBy == QLatin1String("quit"))
            QTRY_VERIFY(!main.isVisible());
    }

    // "Save As..." in the close question, then Quit while the save waits
    // for a render or while its file is written: the window stays until the
    // save is done, then the program ends with the file saved. A save that
    // fails gives its alert and ends the Quit there: the window stays open
    // with its work, and the program runs on. The question may itself come
    // from Quit, which then goes on by itself once the window has saved;
    // Ctrl+Q again meanwhile changes nothing.
    void quitWhileTheCloseSaveWaits_data()
    {
        QTest::addColumn<QString>("closeBy");   // "close box" (then Quit), "quit"
        QTest::addColumn<QString>("waitsOn");   // "render", "writing"
        QTest::addColumn<bool>("refused");
        QTest::newRow("close box, a render, saved") << "close box" << "render" << false;
        QTest::newRow("close box, a render, the folder refused") << "close box" << "render" << true;
        QTest::newRow("close box, the writing, saved") << "close box" << "writing" << false;
        QTest::newRow("close box, the writing, the disk full") << "close box" << "writing" << true;
        QTest::newRow("quit, a render, saved") << "quit" << "render" << false;
        QTest::newRow("quit, the writing, the disk full") << "quit" << "writing" << true;
        QTest::newRow("quit, a render, the folder refused") << "quit" << "render" << true;
    }
    void quitWhileTheCloseSaveWaits()
    {
        QFETCH(QString, closeBy);
        QFETCH(QString, waitsOn);
        QFETCH(bool, refused);
        const bool render = waitsOn == QLatin1String("render");
        const QImage source = render ? Photo({1600, 1200}) : Noise({2400, 1800});
        const QString file = m_dir.filePath(QStringLiteral("quit-source.png"));
        QVERIFY(source.save(file));
        QString target = m_dir.filePath(QStringLiteral("quit-saved.png"));
        QFile::remove(target);
        // A folder that is a file refuses the save at once.
        if (refused && render)
            target = m_photo + QStringLiteral("/quit-saved.png");
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        QPointer<ImgEffectsWin> w = Open(file);
        TestUtils::QuitMainWindow main;
        main.show();
        w->show();
        if (render) {
            Add(w.data(), "IEAddEffTwirl");
            Add(w.data(), "IEAddEffWave");
            w->listUsed->SelectRow(0);
        } else {
            Add(w.data(), "IEAddEffInvert");
        }
        QList<ChainStep> steps = w->Chain()->Steps(0);
        // Ctrl+Q comes as soon as the question is answered, next in the
        // program's queue: after the close box, or a second time after the
        // Quit that asked it.
        const bool quitFirst = closeBy == QLatin1String("quit");
        bool quitAsked = false;
        bool waitingAtQuit = false;
        QElapsedTimer sinceQuit;
        QList<Platform::AlertRecord> alerts;
        // Once the failure is said, the program goes on running: the window
        // is looked at a while later, and the test then ends the loop.
        bool keptAfterFailure = false;
        Platform::SetAlertHook([&](const Platform::AlertRecord& alert) {
            alerts.append(alert);
            if (alerts.size() > 1) {
                QTimer::singleShot(500, qApp, [&] {
                    keptAfterFailure = w && w->isVisible() && w->isWindowModified() && main.isVisible()
                        && !Platform::QuitRequested();
                    Platform::RequestQuit(0);
                });
                return 0;  // OK
            }
            // A value changed while the question is up: its render runs
            // when "Save As..." is answered.
            if (render) {
                w->slidTwirl->setValue(200);
                steps = w->Chain()->Steps(0);
            }
            QMetaObject::invokeMethod(qApp, [&] {
                quitAsked = true;
                waitingAtQuit = w && w->isVisible()
                                && (render ? w->Rendering() : w->lblStatus->text() == QLatin1String("Saving..."));
                if (!quitFirst)
                    sinceQuit.start();
                VaroGlobals::QuitCommand();
            }, Qt::QueuedConnection);
            return 0;  // "Save As..."
        });
        // A disk that fills while the file is written.
        std::optional<WriteLimit> limit;
        if (refused && !render) {
            Platform::IgnoreFileSizeSignal();
            limit.emplace(6 << 20);
        }
        TestUtils::RunProgramLoop([&] {
            if (quitFirst) {
                sinceQuit.start();
                VaroGlobals::QuitCommand();
            } else {
                TestUtils::CloseBox(w);
            }
        });
        Platform::SetAlertHook({});
        limit.reset();
        const qint64 endedAfter = sinceQuit.elapsed();
        QVERIFY(quitAsked);
        QVERIFY(waitingAtQuit);
        QCOMPARE(alerts.size(), refused ? 2 : 1);
        QCOMPARE(alerts.at(0).message, QStringLiteral("Do you want to save this picture before closing?"));
        if (refused) {
            QCOMPARE(alerts.at(1).message, QStringLiteral("The picture could not be saved."));
            QVERIFY(!QFile::exists(target));
            QVERIFY(keptAfterFailure);
            QCOMPARE(w->Chain()->Final().convertToFormat(QImage::Format_RGB32),
                     Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
            delete w;
            return;
        }
        // Well under a second of work is left at Quit: the render or the writing.
        QVERIFY2(endedAfter < 5000, qPrintable(QString::number(endedAfter)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        QVERIFY(!main.isVisible());
        {
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32),
                     Expected(source, steps).last().convertToFormat(QImage::Format_RGB32));
        }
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

private:
    // A row dragged and dropped on the list as the user does it: the drag
    // starts on the row and the drop lands on the upper half of the target.
    static void DragRow(ImgEffectsWin* w, int from, int to)
    {
        EffectListView* list = w->listUsed;
        Q_EMIT list->DragRow(from);
        QMimeData* mime = list->RowMimeData(from);
        const QRect target = list->visualRect(list->model()->index(to, 0));
        const QPoint at(target.center().x(), target.top() + 2);
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        delete mime;
    }
};

VARO_TEST_MAIN(TestImgEffectsWin)
#include "test_imgeffectswin.moc"
