// The thumbnails' memory across media, for bench/thumbs --media-peak: the
// same large progressive photos thumbnailed on one medium, then spread over
// many, each pass's peak resident memory measured in the same process.
// Media are mounts: run it where the folders given are each a mount of its
// own (for instance tmpfs mounts in a private mount namespace).
#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/thumbmaker.h"
#include "platform/mediumqueue.h"
#include "testutils/memoryfigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>

namespace {

QImage Noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 7 + y / 5) & 0xFF, (y / 3) & 0xFF, ((x ^ y) & 0xF0) + random.bounded(16));
    }
    return image;
}

struct Peak {
    double mb = 0;
    double seconds = 0;
    int made = 0;
};

Peak Thumbnails(const QStringList& files)
{
    QVector<ThumbJob> jobs;
    for (int i = 0; i < files.size(); ++i)
        jobs.append({i, files[i], QStringLiteral("image")});
    ReleaseDecodeMemory();
    MemoryFigures::ResetPeak();
    ThumbMaker maker;
    Peak peak;
    QObject::connect(&maker, &ThumbMaker::thumbnailMade, [&peak](quint64, int, int, const QString&, const QImage& picture) {
        peak.made += !picture.isNull();
    });
    QEventLoop loop;
    QObject::connect(&maker, &ThumbMaker::passFinished, &loop, &QEventLoop::quit);
    QElapsedTimer took;
    took.start();
    maker.Start(jobs, int(jobs.size()));
    loop.exec();
    peak.seconds = took.elapsed() / 1000.0;
    peak.mb = MemoryFigures::PeakMb();
    return peak;
}

} // namespace

int MediaPeak(const QStringList& folders, int count, QSize size)
{
    if (folders.size() < 2) {
        std::fprintf(stderr, "--media-peak needs two folders or more, each a mount of its own\n");
        return 2;
    }
    QSet<QString> media;
    for (const QString& folder : folders)
        media.insert(Platform::MediumOf(folder));
    // A few photos written once, copied under other names: the decode's
    // cost is the same, the making quicker.
    QStringList made;
    for (int i = 0; i < qMin(count, 3); ++i) {
        const QString path = folders[0] + QStringLiteral("/source%1.jpg").arg(i);
        QImageWriter writer(path, "jpg");
        writer.setProgressiveScanWrite(true);
        writer.setQuality(85);
        if (!writer.write(Noise(size, quint32(i + 1)))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        made << path;
    }
    QStringList one, many;
    for (int i = 0; i < count; ++i) {
        const QString alone = folders[0] + QStringLiteral("/one-%1.jpg").arg(i);
        const QString spread = folders[i % folders.size()] + QStringLiteral("/many-%1.jpg").arg(i);
        QFile::copy(made[i % made.size()], alone);
        QFile::copy(made[i % made.size()], spread);
        one << alone;
        many << spread;
    }
    std::printf("# %d progressive photos of %dx%d, %d media, decode estimate %.0f MB each\n", count, size.width(),
                size.height(), int(media.size()),
                DecodeBudget::Estimate(made[0], QStringLiteral("image")) / 1048576.0);
    const Peak alone = Thumbnails(one);
    const Peak spread = Thumbnails(many);
    std::printf("one_medium_made: %d thumbnails\n", alone.made);
    std::printf("one_medium_peak_mb: %.1f MB\n", alone.mb);
    std::printf("one_medium_s: %.1f s\n", alone.seconds);
    std::printf("media_made: %d thumbnails\n", spread.made);
    std::printf("media_peak_mb: %.1f MB\n", spread.mb);
    std::printf("media_s: %.1f s\n", spread.seconds);
    std::printf("media_over_one_medium: %.2f x\n", alone.mb > 0 ? spread.mb / alone.mb : 0);
    std::printf("budget_mb: %.0f MB\n", DecodeBudget::Shared().Limit() / 1048576.0);
    return 0;
}
