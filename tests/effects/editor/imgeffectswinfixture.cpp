// The image effects window's shared test fixture: the routines applied by
// hand, the fixture photo and the window driven as its user drives it.
#include "imgeffectswinfixture.h"

#include "effects/editor/effectlistview.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/stepeffects.h"
#include "effects/routines/imageeffects.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QtTest>
#include <unistd.h>

namespace EffectsWinTest {
// Each case runs one type's routines on the step's values; a type with no case here returns a null
// image, which no rendered slot would equal.
QImage Routine(const QImage& p, const ChainStep& s)
{
    switch (s.type) {
    case 1: {
        QImage q = p;
        // The colour filter runs only when one of values 2–4 is nonzero, then contrast (value 6),
        // then brightness (value 5), each skipped at zero; that order decides the result.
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
    // Value 2 is a percentage, and integer division rounds down: 33 on a 48×36 picture gives
    // 1584/100 = 15 by 1188/100 = 11.
    case 15: return ScaleEffect::BilinearScale(p, p.width() * s.Value(2) / 100, p.height() * s.Value(2) / 100);
    }
    return {};
}

QList<QImage> Expected(const QImage& source, const QList<ChainStep>& steps)
{
    // Slot 0 is the source converted to 32 bits, and each later slot is the previous one run
    // through one step, so n steps give n + 1 slots.
    QList<QImage> slots{EnsurePictureBits(source, 32)};
    for (const ChainStep& step : steps)
        slots << Routine(slots.last(), step);
    return slots;
}

ChainStep Step(int type, const QStringList& params)
{
    // The list starts with the step's name and type number, so the caller's params begin at index
    // 2.
    return {type, QStringList{StepEffects::Name(type), QString::number(type)} + params};
}

QStringList Names(const EffectChain* chain)
{
    QStringList names;
    for (int row = 0; row < chain->ListCount(); ++row)
        names << chain->Cell(row, 0);
    return names;
}

MemoryLimit::MemoryLimit(qint64 extra)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    // The first field of /proc/self/statm is the process's total size in pages, so the limit below
    // is the current size plus `extra`.
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    getrlimit(RLIMIT_AS, &old);
    rlimit limit = old;
    // For example, 50000 pages of 4096 bytes with extra 1000000 gives a limit of 205800000 bytes.
    limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + extra);
    setrlimit(RLIMIT_AS, &limit);
}

MemoryLimit::~MemoryLimit() { setrlimit(RLIMIT_AS, &old); }

WriteLimit::WriteLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

WriteLimit::~WriteLimit() { setrlimit(RLIMIT_FSIZE, &old); }

QByteArray PngOf(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

QImage Noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y)
        rng.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    return image;
}

QImage Photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    return image;
}
} // namespace EffectsWinTest

using namespace EffectsWinTest;

ImgEffectsWin* ImgEffectsWinFixture::Open(const QString& file)
{
    auto* w = new ImgEffectsWin;
    // An empty path means the fixture photo.
    w->OpenPicture(file.isEmpty() ? m_photo : file);
    WaitForRender(w);
    return w;
}

void ImgEffectsWinFixture::WaitForRender(ImgEffectsWin* w)
{
    // Polls until the window is no longer busy, failing the test after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
}

void ImgEffectsWinFixture::Add(ImgEffectsWin* w, const char* item)
{
    w->MenuItem(QString::fromLatin1(item))->trigger();
    WaitForRender(w);
}

void ImgEffectsWinFixture::CompareSlots(ImgEffectsWin* w, const QList<QImage>& expected)
{
    // The list has one row per step, plus slot 0 for the source.
    QCOMPARE(w->Chain()->ListCount() + 1, expected.size());
    for (int slot = 0; slot < expected.size(); ++slot) {
        if (w->Chain()->Picture(slot) != expected.at(slot))
            QFAIL(qPrintable(QStringLiteral("slot %1 differs").arg(slot)));
    }
}

void ImgEffectsWinFixture::DragRow(ImgEffectsWin* w, int from, int to)
{
    EffectListView* list = w->listUsed;
    Q_EMIT list->DragRow(from);
    QMimeData* mime = list->RowMimeData(from);
    const QRect target = list->visualRect(list->model()->index(to, 0));
    // Two pixels below the target row's top puts the drop on its upper half.
    const QPoint at(target.center().x(), target.top() + 2);
    QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // Neither event owns the mime data, so it is freed here after both are sent.
    delete mime;
}

void ImgEffectsWinFixture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = m_dir.filePath(QStringLiteral("photo.png"));
    // The photo is written once for the whole test class and shared by every test.
    QVERIFY(Photo().save(m_photo));
}

void ImgEffectsWinFixture::init()
{
    PictureSaver::SetChooseHook({});
}
