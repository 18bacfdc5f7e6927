// Benchmark of the Browse listing: lists a folder into a real thumbnail list
// painted on the offscreen platform, with the cache in a configuration folder
// of its own, cold (thumbnails made) and warm (all cached), and compares the
// thumbnail pass with libjpeg-turbo's djpeg decoding the same files at 1/8.
//
//   thumbs [FOLDER] [--make N] [--size WxH] [--shot FILE.png]
//   thumbs --kinds N [--size WxH]
//   thumbs --gif-screens
//   thumbs --beside-silent-share [--make N] [--size WxH]
//   thumbs --media-peak FOLDER FOLDER... [--make N] [--size WxH]
//
// Without FOLDER it makes N synthetic JPEG photos (default 200 of 3000x2000).
// --kinds makes N photos each as PNG, palette PNG, GIF and TIFF and
// compares their thumbnails made through the decoder process with the same
// readers run in this process, by rate and by CPU a file (the decoders'
// own included, not their starters' copying of them), with the machine's
// large-page and compaction counts during the decoders' pass, then prints
// what the decoder processes hold once idle. --gif-screens lists six
// 35-byte GIFs of 16000 x 16000 screens beside a photo, with the decoder
// processes' peak memory.
// --beside-silent-share makes a local folder's thumbnails alone, then those
// of a copy of it right after the list showed a share that stopped answering
// in the middle of its thumbnails (its reads held), and prints both rates and
// their ratio (the goal is 1). --media-peak (thumbs_media.cpp) makes N
// progressive photos (default 30 of 8000x6000) on the first folder's medium
// and spread over all the folders' (each a mount), and prints each pass's
// peak memory and their ratio.
// THUMBS_KINDS=png,tiff limits --kinds to those kinds (THUMBS_THREADS to
// that many parallel decodes).
// Prints one figure a line as "name: value".
#include "benchsandbox.h"
#include "thumbs.h"
#include "guistall.h"
#include "testutils/memoryfigures.h"
#include "app/varoglobals.h"
#include "browser/listing/browselisting.h"
#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "media/decode/decoderchild.h"
#include "media/decode/decoderhost.h"
#include "media/decode/picturedecoder.h"
#include "testutils/stalledshare.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <cstdio>
#include <sys/resource.h>

namespace ThumbsBench {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A picture with a photo's mix of smooth areas and detail, so the decoder
// works about as hard as on a real photo.
QImage Photo(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(int(seed * 37 % 360), 160, 230));
    g.setColorAt(1, QColor::fromHsv(int(seed * 91 % 360), 200, 90));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 400; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(rng.generate()));
        p.drawEllipse(QPointF(rng.bounded(w), rng.bounded(h)), rng.bounded(w / 20 + 1), rng.bounded(h / 20 + 1));
    }
    p.end();
    for (int y = 0; y < h; y += 2) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] ^= rng.generate() & 0x000f0f0f;
    }
    return img;
}

} // namespace ThumbsBench

using ThumbsBench::Print;
using ThumbsBench::Photo;

namespace {

using MemoryFigures::RssMb;
double PeakRssMb() { return MemoryFigures::PeakMb(); }
// Starts the peak over, so it covers the listing and not the making of the
// photos before it.
void ResetPeakRss() { MemoryFigures::ResetPeak(); }

QStringList MakePhotos(const QString& dir, int count, QSize size)
{
    QList<int> idx;
    for (int i = 0; i < count; ++i)
        idx << i;
    return QtConcurrent::blockingMapped<QStringList>(idx, [&](int i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
        Photo(size.width(), size.height(), quint32(i + 1)).save(path, "JPG", 88);
        return path;
    });
}

// Seconds djpeg takes for the files one after another, less what starting
// the program costs (measured on a tiny picture), so the ratio compares decoding.
double DjpegSeconds(const QStringList& files, const QString& tiny)
{
    auto run = [](const QString& file) {
        QProcess p;
        p.start(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/8"),
                                          QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
        p.waitForFinished(-1);
        return p.exitCode() == 0;
    };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i)
        run(tiny);
    const double spawn = t.nsecsElapsed() / 1e9 / 20;
    t.restart();
    int n = 0;
    for (const QString& f : files)
        n += run(f) ? 1 : 0;
    const double total = t.nsecsElapsed() / 1e9;
    std::printf("# djpeg start-up %.2f ms a run, taken off its total\n", spawn * 1000);
    // On small files the start-up is most of the time; then the raw total is
    // the only honest figure.
    const double decoding = total - spawn * files.size();
    return n == 0 ? -1 : (decoding > total * 0.25 ? decoding : total);
}

// Lookup time per path in a cache of `rows` rows (indexed by pathkey).
double LookupMicros(const QString& dir, int rows)
{
    const QString file = QStringLiteral("%1/lookup%2.rsd").arg(dir).arg(rows);
    VaroThumbCache::CreateDB(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        db.open();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Thumbs (thid, pathkey, vstamp) VALUES (?, ?, ?)"));
        for (int i = 0; i < rows; ++i) {
            q.bindValue(0, i);
            q.bindValue(1, QStringLiteral("/home/someone/Pictures/album%1/IMG_%2.JPG").arg(i / 500).arg(i));
            q.bindValue(2, QStringLiteral("2024-05-01 12:00:00"));
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    QStringList paths;
    for (int i = 0; i < 2000; ++i)
        paths << QStringLiteral("/home/someone/Pictures/album%1/IMG_%2.JPG").arg(i % rows / 500).arg(i % rows);
    VaroThumbCache::LookupMany(paths);  // warm
    // The best of several rounds: the figure is the lookup, not the
    // machine's other work.
    double best = 1e18;
    for (int r = 0; r < 15; ++r) {
        QElapsedTimer t;
        t.start();
        VaroThumbCache::LookupMany(paths);
        best = qMin(best, t.nsecsElapsed() / 1e3 / paths.size());
    }
    return best;
}

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Pass {
    double firstHundredMs = -1, rowsMs = -1, doneMs = -1, cpuSecs = 0;
    int rows = 0, made = 0;
};

Pass ListOnce(QApplication& app, ThumbBrowser& list, BrowseListing& listing, const QString& folder)
{
    Pass pass;
    bool finished = false;
    QElapsedTimer t;
    const QList<QMetaObject::Connection> links{
        QObject::connect(list.Model(), &QAbstractItemModel::rowsInserted, &list, [&] {
            if (pass.firstHundredMs < 0 && list.RowCount() >= 100) {
                list.viewport()->repaint();  // the first screenful, painted
                pass.firstHundredMs = t.nsecsElapsed() / 1e6;
            }
        }),
        QObject::connect(&listing, &BrowseListing::rowsComplete, &list, [&] {
            list.viewport()->repaint();
            pass.rowsMs = t.nsecsElapsed() / 1e6;
        }),
        QObject::connect(&list, &ThumbBrowser::ThumbPicsUpdated, &list, [&] { ++pass.made; }),
        QObject::connect(&listing, &BrowseListing::listingDone, &list, [&] { finished = true; }),
    };
    const double cpu = CpuSeconds();
    t.start();
    listing.Restart(folder);
    while (!finished)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    list.viewport()->repaint();
    pass.doneMs = t.nsecsElapsed() / 1e6;
    pass.rows = list.RowCount();
    pass.cpuSecs = CpuSeconds() - cpu;
    for (const auto& c : links)
        QObject::disconnect(c);
    return pass;
}

// The largest peak of the decoder processes alive now, in MB.
double DecoderPeakMb()
{
    double peak = 0;
    for (const qint64 pid : DecoderHost::Processes()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peak = qMax(peak, line.mid(6).trimmed().split(' ').first().toDouble() / 1024);
    }
    return peak;
}

// Six 35-byte GIFs, each a 16000 x 16000 screen with a one-pixel frame.
void WriteGifScreens(const QString& dir)
{
    for (int i = 0; i < 6; ++i) {
        QByteArray b("GIF89a\x80\x3E\x80\x3E\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
        b += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
        QFile f(QStringLiteral("%1/screen%2.gif").arg(dir).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
}

// The Browse page's list, properties and label, large thumbnails, shown.
struct BenchPage {
    ThumbBrowser list;
    RowColorList props;
    QLabel label;
    BrowseListing listing{&list, &props, &label};

    explicit BenchPage(QApplication& app)
    {
        VaroGlobals::varothumbs = 1;
        list.resize(320, 700);
        list.show();
        app.processEvents();
    }
};

// A local folder's thumbnails a second, alone and with a silent share
// beside it, in one run.
int BesideSilentShare(QApplication& app, const QString& media, int make, QSize size)
{
    const QString alone = media + QStringLiteral("/alone");
    const QString beside = media + QStringLiteral("/beside");
    QDir().mkpath(alone);
    QDir().mkpath(beside);
    for (const QString& photo : MakePhotos(alone, make, size))
        QFile::copy(photo, beside + QLatin1Char('/') + QFileInfo(photo).fileName());
    ReleaseDecodeMemory();
    TestUtils::StalledShare share(0);
    if (!share.IsMounted()) {
        std::printf("# no share: %s\n", qPrintable(share.Why()));
        return 1;
    }
    for (int i = 0; i < 2 * QThread::idealThreadCount() + 2; ++i)
        Photo(size.width() / 4, size.height() / 4, quint32(i + 1))
            .save(share.Source() + QStringLiteral("/held%1.jpg").arg(i), "JPG", 88);
    BenchPage page(app);
    ThumbBrowser& list = page.list;
    BrowseListing& listing = page.listing;
    auto rate = [](const Pass& p) { return p.made > 0 ? p.made / ((p.doneMs - p.rowsMs) / 1000.0) : 0.0; };

    GuiStallProbe probe;
    const Pass first = ListOnce(app, list, listing, alone);
    const qint64 stallAlone = probe.Stop();
    // The share's thumbnails start and are held; the list moves on.
    listing.Restart(share.Mounted());
    QElapsedTimer wait;
    wait.start();
    while (list.WaitedFor(300).isEmpty() && wait.elapsed() < 20000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const bool held = !list.WaitedFor(300).isEmpty();
    probe.Start();
    const Pass second = ListOnce(app, list, listing, beside);
    const qint64 stall = probe.Stop();
    Print("local_thumbnails", first.made, "thumbnails");
    Print("thumbnails_per_s_alone", rate(first), "thumbnails/s");
    Print("thumbnails_per_s_beside_silent_share", held ? rate(second) : 0, "thumbnails/s");
    Print("beside_vs_alone_ratio", held && rate(first) > 0 ? rate(second) / rate(first) : 0, "x");
    Print("gui_max_stall_ms_alone", stallAlone, "ms");
    Print("gui_max_stall_ms", stall, "ms (beside the share)");
    share.Release();
    return 0;
}

} // namespace

int MediaPeak(const QStringList& folders, int count, QSize size);

int main(int argc, char* argv[])
{
    QTemporaryDir config(BenchSandboxTemplate());
    UseBenchSandbox(config);
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    int make = 200;
    QSize size(3000, 2000);
    QString folder;
    QString shot;
    int kinds = 0;
    bool gifScreens = false;
    bool besideShare = false;
    bool mediaPeak = false;
    QStringList mediaFolders;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--media-peak")) {
            mediaPeak = true;
            make = 30;
            size = QSize(8000, 6000);
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                mediaFolders << args[++i];
            continue;
        }
        if (args[i] == QLatin1String("--beside-silent-share")) {
            besideShare = true;
            continue;
        }
        if (args[i] == QLatin1String("--kinds") && i + 1 < args.size()) {
            kinds = args[++i].toInt();
            continue;
        }
        if (args[i] == QLatin1String("--gif-screens")) {
            gifScreens = true;
            continue;
        }
        if (args[i] == QLatin1String("--make") && i + 1 < args.size())
            make = args[++i].toInt();
        else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args[i] == QLatin1String("--shot") && i + 1 < args.size())
            shot = args[++i];
        else
            folder = args[i];
    }
    QTemporaryDir media(QDir::tempPath() + QStringLiteral("/varobench-media-XXXXXX"));
    if (kinds > 0) {
        ThumbsBench::CompareKinds(media.path(), kinds, size);
        return 0;
    }
    if (mediaPeak) {
        const QString prefs = config.path() + QStringLiteral("/Varolune");
        QDir().mkpath(prefs);
        VaroThumbCache::CreateDB(prefs + QStringLiteral("/Thumbnail Cache.rsd"));
        return MediaPeak(mediaFolders, make, size);
    }
    if (besideShare) {
        const QString prefs = config.path() + QStringLiteral("/Varolune");
        QDir().mkpath(prefs);
        VaroThumbCache::CreateDB(prefs + QStringLiteral("/Thumbnail Cache.rsd"));
        return BesideSilentShare(app, media.path(), make, size);
    }
    if (gifScreens) {
        folder = media.path();
        WriteGifScreens(folder);
        Photo(size.width(), size.height(), 7).save(folder + QStringLiteral("/photo.jpg"), "JPG", 88);
        make = 0;
    }
    QStringList jpegs;
    if (folder.isEmpty()) {
        folder = media.path();
        QElapsedTimer t;
        t.start();
        jpegs = MakePhotos(folder, make, size);
        ReleaseDecodeMemory();  // what making them took is not the listing's
        std::printf("# made %d JPEGs of %dx%d in %.1f s\n", make, size.width(), size.height(), t.elapsed() / 1000.0);
    } else {
        for (const QString& n : QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                                        QStringLiteral("*.JPG")}, QDir::Files))
            jpegs << folder + QLatin1Char('/') + n;
    }
    std::printf("# folder %s, %d cores\n", qPrintable(folder), QThread::idealThreadCount());

    const QString prefs = config.path() + QStringLiteral("/Varolune");
    QDir().mkpath(prefs);
    VaroThumbCache::CreateDB(prefs + QStringLiteral("/Thumbnail Cache.rsd"));

    BenchPage page(app);
    ThumbBrowser& list = page.list;
    RowColorList& props = page.props;
    QLabel& label = page.label;
    BrowseListing& listing = page.listing;
    const double rssBefore = RssMb();
    ResetPeakRss();

    const Pass cold = ListOnce(app, list, listing, folder);
    const double rssCold = RssMb();
    const double peakCold = PeakRssMb();
    Print("rows", cold.rows, "rows");
    Print("first_100_rows_ms", cold.firstHundredMs, "ms");
    Print("all_rows_ms", cold.rowsMs, "ms");
    Print("rows_per_s", cold.rows / (cold.rowsMs / 1000.0), "rows/s");
    const double makeSecs = (cold.doneMs - cold.rowsMs) / 1000.0;
    const double thumbsPerSec = cold.made > 0 ? cold.made / makeSecs : 0;
    Print("thumbnails_made", cold.made, "thumbnails");
    Print("thumbnails_per_s", thumbsPerSec, "thumbnails/s");
    Print("cold_cpu_s", cold.cpuSecs, "s (all threads)");
    Print("rss_before_mb", rssBefore, "MB");
    Print("peak_rss_cold_mb", peakCold, "MB");
    Print("decoder_process_peak_mb", DecoderPeakMb(), "MB");
    Print("budget_mb", DecodeBudget::Shared().Limit() / 1048576.0, "MB");
    Print("decoder_limit_mb", DecoderHost::CurrentLimits().addressSpace / 1048576.0, "MB");

    if (!shot.isEmpty()) {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        list.setParent(&page);
        layout->addWidget(&label);
        layout->addWidget(&list, 1);
        layout->addWidget(&props);
        props.setFixedHeight(80);
        page.resize(320, 620);
        page.show();
        app.processEvents();
        page.grab().save(shot);
        for (QWidget* w : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&list), static_cast<QWidget*>(&props)})
            w->setParent(nullptr);  // they live on the stack, not in the page
        list.show();
    }

    const Pass warm = ListOnce(app, list, listing, folder);
    Print("relist_cached_ms", warm.doneMs, "ms");
    Print("relist_cpu_s", warm.cpuSecs, "s (all threads)");
    Print("relist_first_100_rows_ms", warm.firstHundredMs, "ms");
    Print("relist_thumbnails_made", warm.made, "thumbnails");
    Print("rss_per_row_kb", cold.rows ? (RssMb() - rssBefore) * 1024.0 / cold.rows : 0, "KB/row");
    Print("rss_per_row_kb_after_cold", cold.rows ? (rssCold - rssBefore) * 1024.0 / cold.rows : 0, "KB/row");
    Print("peak_rss_mb", PeakRssMb(), "MB");

    if (!jpegs.isEmpty() && cold.made > 0 && QStandardPaths::findExecutable(QStringLiteral("djpeg")).size()) {
        const QString tiny = config.path() + QStringLiteral("/tiny.jpg");
        QImage(8, 8, QImage::Format_RGB32).save(tiny, "JPG");
        const QStringList sample = jpegs.mid(0, 100);
        const double secs = DjpegSeconds(sample, tiny);
        const double djpegPerSec = sample.size() / secs;
        Print("djpeg_scale_1_8_files_per_s", djpegPerSec, "files/s");
        Print("thumbnails_vs_djpeg_ratio", thumbsPerSec / djpegPerSec, "x");
        Print("ratio_target", 0.7 * QThread::idealThreadCount(), "x");
    }

    const QString lookups = config.path() + QStringLiteral("/lookups");
    QDir().mkpath(lookups);
    const double small = LookupMicros(lookups, 100);
    const double large = LookupMicros(lookups, 100000);
    Print("lookup_100_rows_us", small, "us/path");
    Print("lookup_100000_rows_us", large, "us/path");
    Print("lookup_ratio", large / small, "x");
    return 0;
}
