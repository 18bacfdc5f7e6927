// search DIR TEXT: runs the application's name search over DIR with no
// window and prints how long it took, when the first find reached the GUI
// thread and how many rows it gave; beside it, find -iname on the same tree
// as the reference (the tree is read once first, so both run warm).
//
// search --window [N]: makes N small JPEG photos (default 10,000) whose
// thumbnails are all in the cache, searches them through the main window's
// Search page on the offscreen platform, and prints the longest time the GUI
// thread went without running its event loop while the rows came in
// (gui_max_stall_ms, from a timer that ticks every millisecond).
#include "benchsandbox.h"
#include "guistall.h"

#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "browser/search/searchfilter.h"
#include "browser/search/searchscopes.h"
#include "browser/search/searchthread.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbbrowser.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    qint64 totalMs = 0;
    qint64 firstHitMs = -1;
    qsizetype hits = 0;
};

Figures RunSearch(const QString& dir, const QString& text)
{
    SearchThread search;
    Figures figures;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&search, &SearchThread::hitsFound, [&](const QList<SearchHit>& hits) {
        if (figures.firstHitMs < 0)
            figures.firstHitMs = clock.elapsed();
        figures.hits += hits.size();
    });
    QObject::connect(&search, &SearchThread::searchEnded, [&] {
        figures.totalMs = clock.elapsed();
        loop.quit();
    });
    clock.start();
    search.Run({SearchRequest::Scope::Folder, dir, text, nullptr});
    loop.exec();
    return figures;
}

std::pair<qint64, qsizetype> RunFind(const QString& dir, const QString& text)
{
    QProcess find;
    QElapsedTimer clock;
    clock.start();
    find.start(QStringLiteral("find"), {dir, QStringLiteral("-iname"), u'*' + text + u'*'});
    find.waitForFinished(-1);
    const qint64 ms = clock.elapsed();
    return {ms, find.readAllStandardOutput().count('\n')};
}

template <typename T> T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// N copies of one small photo, each a file of its own, with its thumbnail
// made and stored, so every find of the search is a cache hit.
QStringList MakeCachedPhotos(const QString& dir, int count)
{
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 640, 480);
    g.setColorAt(0, QColor(30, 120, 200));
    g.setColorAt(1, QColor(240, 200, 90));
    p.fillRect(img.rect(), g);
    p.end();
    const QString first = dir + QStringLiteral("/beach 00000.jpg");
    img.save(first, "JPG", 88);
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        paths << QStringLiteral("%1/beach %2.jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(first, paths.last());
    }
    QtConcurrent::blockingMap(paths, [](const QString& path) { VaroThumbCache::CreateThumb(path, QStringLiteral("image")); });
    return paths;
}

struct PageFigures {
    qint64 totalMs = 0;
    qint64 maxStallMs = 0;
    int rows = 0;
    int cached = 0;
};

// One search through the Search page, the event loop's largest gap measured
// from the start until the search is back to idle.
PageFigures SearchThroughPage(Varolune& window)
{
    const MainControls& c = window.Controls();
    auto* thread = static_cast<SearchThread*>(c.SearchFilesThread);
    PageFigures figures;
    QElapsedTimer clock;
    GuiStallProbe stall;
    QEventLoop loop;
    const auto ended = QObject::connect(thread, &SearchThread::searchEnded, &loop, [&] {
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    }, Qt::QueuedConnection);
    c.SrchFilterMenu->setCurrentIndex(2);
    c.SearchField->setText(QStringLiteral("beach"));
    clock.start();
    stall.Start();
    window.SearchActivate();
    loop.exec();
    figures.maxStallMs = stall.Stop();
    figures.totalMs = clock.elapsed();
    QObject::disconnect(ended);
    ThumbBrowser* list = c.SearchLister;
    figures.rows = list->RowCount();
    for (int row = 0; row < figures.rows; ++row)
        figures.cached += list->Model()->Row(row).state == ThumbRow::Cached ? 1 : 0;
    return figures;
}

int RunWindow(int count)
{
    QTemporaryDir media(QDir::tempPath() + QStringLiteral("/varobench-search-XXXXXX"));
    const QString folder = QFileInfo(media.path()).canonicalFilePath();
    QDir().mkpath(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Varolune")));
    VaroThumbCache::CreateDB(QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                                 .filePath(QStringLiteral("Varolune/Thumbnail Cache.rsd")));
    QElapsedTimer made;
    made.start();
    MakeCachedPhotos(folder, count);
    std::printf("# made and cached %d photos in %.1f s\n", count, made.elapsed() / 1000.0);

    VaroGlobals::SetPrefDefaults();
    VaroGlobals::varothumbs = 1;
    SearchScopes::SetVolumesHook([folder] { return QList<VolumeInfo>{{folder, QStringLiteral("ext4"), QStringLiteral("/dev/bench")}}; });
    Varolune window;
    window.resize(1000, 700);
    window.show();
    window.Controls().MediaTabs->SetValue(2);
    QCoreApplication::processEvents();

    constexpr int kRuns = 3;
    std::vector<qint64> stalls, totals;
    PageFigures last;
    for (int i = 0; i < kRuns; ++i) {
        last = SearchThroughPage(window);
        stalls.push_back(last.maxStallMs);
        totals.push_back(last.totalMs);
        std::printf("# run %d: %d rows, max stall %lld ms, %lld ms\n", i + 1, last.rows,
                    static_cast<long long>(last.maxStallMs), static_cast<long long>(last.totalMs));
    }
    std::printf("rows: %d\n", last.rows);
    std::printf("cached_rows: %d\n", last.cached);
    std::printf("page_search_ms: %lld\n", static_cast<long long>(Median(totals)));
    std::printf("gui_max_stall_ms: %lld\n", static_cast<long long>(Median(stalls)));
    std::printf("gui_max_stall_worst_ms: %lld\n", static_cast<long long>(*std::max_element(stalls.begin(), stalls.end())));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && QByteArray(argv[1]) == "--window") {
        QTemporaryDir config(BenchSandboxTemplate());
        UseBenchSandbox(config);
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        return RunWindow(argc >= 3 ? QByteArray(argv[2]).toInt() : 10000);
    }
    QCoreApplication app(argc, argv);
    if (argc != 3 || !QFileInfo(QString::fromLocal8Bit(argv[1])).isDir()) {
        std::fprintf(stderr, "usage: search DIR TEXT | search --window [N]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString text = QString::fromLocal8Bit(argv[2]);
    RunFind(dir, text);  // warms the page cache
    constexpr int kRuns = 5;
    std::vector<qint64> findMs, searchMs, firstMs;
    qsizetype hits = 0, findHits = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto [ms, found] = RunFind(dir, text);
        findMs.push_back(ms);
        findHits = found;
        const Figures figures = RunSearch(dir, text);
        searchMs.push_back(figures.totalMs);
        firstMs.push_back(figures.firstHitMs);
        hits = figures.hits;
    }
    const qint64 search = Median(searchMs), find = Median(findMs);
    std::printf("search_ms: %lld\n", static_cast<long long>(search));
    std::printf("first_hit_ms: %lld\n", static_cast<long long>(Median(firstMs)));
    std::printf("hits: %lld\n", static_cast<long long>(hits));
    std::printf("find_ms: %lld\n", static_cast<long long>(find));
    std::printf("find_hits: %lld\n", static_cast<long long>(findHits));
    std::printf("ratio_to_find: %.2f\n", find > 0 ? double(search) / double(find) : 0.0);
    return 0;
}
