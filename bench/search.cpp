// search DIR TEXT: runs the application's name search over DIR with no
// window and prints how long it took, when the first find reached the GUI
// thread and how many rows it gave; beside it, find -iname on the same tree
// as the reference (the tree is read once first, so both run warm).
#include "browser/search/searchthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 || !QFileInfo(QString::fromLocal8Bit(argv[1])).isDir()) {
        std::fprintf(stderr, "usage: search DIR TEXT\n");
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
