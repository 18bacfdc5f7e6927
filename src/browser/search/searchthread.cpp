#include "browser/search/searchthread.h"

#include "browser/search/namematcher.h"
#include "browser/search/searchscopes.h"
#include "browser/thumbs/thumbcache.h"
#include "platform/fileicons.h"
#include "platform/filerefs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <exception>
#include <pugixml.hpp>

namespace {
// Finds reach the list in batches and the status at most once a frame, so a
// walk of many small folders spends its time reading folders, not painting.
// A batch holds at most a few hundred rows, so putting one into the list
// never keeps the GUI thread from its events for long.
constexpr qint64 kHitBatchMs = 30;
constexpr int kMostHits = 256;
constexpr qint64 kStatusMs = 16;

bool WantsThumb(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("video");
}

} // namespace

// The cache's records are looked up all at once and current thumbnails read
// still compressed, so the GUI thread never waits on the cache nor the disk
// for a search.
void HitRows::Make(const QList<SearchHit>& hits, QVector<ThumbRow>& rows, QStringList& mimes)
{
    QStringList thumbPaths;
    for (const SearchHit& hit : hits)
        if (WantsThumb(hit.kind))
            thumbPaths << QFileInfo(hit.path).absoluteFilePath();  // the cache's key
    const auto records = thumbPaths.isEmpty() ? QHash<QString, VaroThumbCache::Record>()
                                              : VaroThumbCache::LookupMany(thumbPaths);
    rows.reserve(hits.size());
    for (const SearchHit& hit : hits) {
        ThumbRow row;
        const QFileInfo info(hit.path);
        if (WantsThumb(hit.kind)) {
            const auto it = records.constFind(info.absoluteFilePath());
            if (it != records.cend())
                row.jpeg = VaroThumbCache::ReadCurrent(*it, info.lastModified().toSecsSinceEpoch());
            row.state = row.jpeg.isEmpty() ? ThumbRow::Pending : ThumbRow::Cached;
        }
        row.label = hit.label;
        row.cells[ThumbModel::NameCol] = info.fileName();
        row.cells[ThumbModel::RefCol] = Platform::FileRefText(hit.path);
        row.cells[ThumbModel::KindCol] = hit.kind;
        row.cells[ThumbModel::FormatCol] = hit.label;
        mimes << (row.jpeg.isEmpty() ? MimeOf(hit, info) : QString());
        rows.append(std::move(row));
    }
}

// The icon's MIME type goes by the name alone: one lookup per extension.
QString HitRows::MimeOf(const SearchHit& hit, const QFileInfo& info)
{
    if (hit.kind == QLatin1String("folder") || hit.kind == QLatin1String("volume"))
        return FileIcons::MimeName(hit.path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return FileIcons::MimeName(hit.path);
    const QString suffix = name.mid(dot).toLower();
    auto it = m_bySuffix.find(suffix);
    if (it == m_bySuffix.end())
        it = m_bySuffix.insert(suffix, FileIcons::MimeName(hit.path));
    return *it;
}

struct SearchThread::Job {
    quint64 generation = 0;
    std::atomic<bool> stop{false};
};

// The sink of one search: gathers finds into batches and keeps only the
// latest folder for the status line.
class SearchThread::Poster : public SearchSink
{
public:
    Poster(SearchThread* owner, quint64 generation) : m_owner(owner), m_generation(generation)
    {
        m_clock.start();
    }

    void AddHit(SearchHit hit) override
    {
        m_hits.append(std::move(hit));
        if (m_hitsPosted == 0 || m_hits.size() >= kMostHits || m_clock.elapsed() - m_lastHits >= kHitBatchMs)
            FlushHits();
    }

    void EnteringFolder(const QString& path) override
    {
        const qint64 now = m_clock.elapsed();
        if (m_statusPosted && now - m_lastStatus < kStatusMs) {
            if (!m_hits.isEmpty() && now - m_lastHits >= kHitBatchMs)
                FlushHits();
            return;
        }
        ShowStatus(QStringLiteral("Searching %1...").arg(NameSearch::DisplayName(path)));
    }

    void ShowStatus(const QString& text) override
    {
        m_lastStatus = m_clock.elapsed();
        m_statusPosted = true;
        m_owner->Post(m_generation, [owner = m_owner, text] { Q_EMIT owner->statusChanged(text); });
    }

    void FlushHits()
    {
        if (m_hits.isEmpty())
            return;
        QVector<ThumbRow> rows;
        QStringList mimes;
        m_rows.Make(m_hits, rows, mimes);
        m_owner->Post(m_generation, [owner = m_owner, hits = std::move(m_hits), rows = std::move(rows),
                                     mimes = std::move(mimes)] { Q_EMIT owner->hitsFound(hits, rows, mimes); });
        m_hits = {};
        ++m_hitsPosted;
        m_lastHits = m_clock.elapsed();
    }

private:
    SearchThread* m_owner;
    quint64 m_generation;
    QElapsedTimer m_clock;
    QList<SearchHit> m_hits;
    HitRows m_rows;
    int m_hitsPosted = 0;
    qint64 m_lastHits = 0;
    qint64 m_lastStatus = 0;
    bool m_statusPosted = false;
};

SearchThread::SearchThread(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<SearchHit>();
    qRegisterMetaType<QList<SearchHit>>();
}

SearchThread::~SearchThread()
{
    Stop();
    WaitForIdle();
}

void SearchThread::Run(const SearchRequest& request)
{
    if (m_job)
        m_job->stop = true;  // its remaining posts carry an old generation
    auto job = std::make_shared<Job>();
    job->generation = ++m_generation;
    m_job = job;
    m_running = true;
    QThread* thread = QThread::create([this, job, request] { Body(job, request); });
    m_threads.insert(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.remove(thread);
        thread->deleteLater();
    });
    thread->start();
}

void SearchThread::Stop()
{
    if (m_job)
        m_job->stop = true;
}

void SearchThread::WaitForIdle()
{
    for (QThread* thread : std::as_const(m_threads))
        thread->wait();
}

void SearchThread::Post(quint64 generation, std::function<void()> emitter)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, emitter = std::move(emitter)] {
            if (generation == m_generation)
                emitter();
        },
        Qt::QueuedConnection);
}

void SearchThread::Body(const std::shared_ptr<Job>& job, const SearchRequest& request)
{
    Poster poster(this, job->generation);
    End end = End::Failed;
    try {
        NameSearch search(NameMatcher::ConvertSafeText(request.text), poster, job->stop);
        end = Search(search, request);
    } catch (const std::exception&) {
        end = End::Failed;
    }
    poster.FlushHits();
    if (end == End::Completed && job->stop)
        end = End::Stopped;
    Post(job->generation, [this, end] {
        m_running = false;
        Q_EMIT searchEnded(end);
    });
}

SearchThread::End SearchThread::Search(NameSearch& search, const SearchRequest& request)
{
    switch (request.scope) {
    case SearchRequest::Scope::Favorites:
        if (!request.faves
            || search.SearchFaves(*request.faves, request.text) == NameSearch::FavesResult::Unreadable)
            return End::FavesUnreadable;
        break;
    case SearchRequest::Scope::Folder:
        if (QFileInfo(request.path).isDir())
            search.SearchAllFiles(request.path);
        break;
    case SearchRequest::Scope::Volume: {
        // The volume is named by its mount point and checked here: one
        // unmounted since the menu was filled is not searched.
        const std::optional<VolumeInfo> volume = SearchScopes::FindVolume(request.path);
        if (!volume || !QFileInfo(volume->mountPoint).isDir()
            || NameSearch::DisplayName(volume->mountPoint).startsWith(u'.'))
            break;
        if (SearchScopes::IsAudioCD(*volume))
            search.SearchAudioCD(volume->mountPoint);
        else
            search.SearchAllFiles(volume->mountPoint, true);
        break;
    }
    }
    return End::Completed;
}
