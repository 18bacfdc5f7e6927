#include "browser/listing/thumbslister.h"

#include "app/varoformat.h"
#include "browser/thumbs/thumbcache.h"
#include "platform/fileicons.h"
#include "platform/apart.h"
#include "platform/filerefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct Candidate {
    int index = 0;
    qint64 mtime = 0;
    QString path;
    QString name;
    QString kind;
    QString label;
};

bool Listable(const QString& kind)
{
    return kind == QLatin1String("folder") || kind == QLatin1String("image")
        || kind == QLatin1String("audio") || kind == QLatin1String("video");
}

bool WantsThumb(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("video");
}

// The item an entry stands for: a symbolic link is followed to what it names;
// a broken link, a link loop, or a name the file system cannot be asked about
// again (not valid UTF-8) gives nothing.
std::optional<QFileInfo> Resolve(const QFileInfo& entry)
{
    if (entry.fileName().contains(QChar::ReplacementCharacter) && !entry.exists())
        return std::nullopt;
    if (!entry.isSymLink())
        return entry.exists() ? std::optional<QFileInfo>(entry) : std::nullopt;
    const QFileInfo target(entry.symLinkTarget());
    if (!target.exists())
        return std::nullopt;
    return target;
}

ThumbsLister::OpenFaultHook& Hook()
{
    static ThumbsLister::OpenFaultHook hook;
    return hook;
}

// Whether the folder's entries can be read at all: an empty listing says
// nothing about that.
bool Readable(const QString& folder)
{
    if (Hook() && Hook()(folder) != 0)
        return false;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// How long one item may keep the listing waiting: an item on a disk that
// answers takes microseconds, one on a busy share milliseconds. Past this the
// item (a share mounted in the folder that stopped answering) is passed
// over and the listing goes on without it.
constexpr std::chrono::milliseconds kItemPatience{2000};
// How often a wait looks whether its listing is still wanted.
constexpr std::chrono::milliseconds kCancelTick{50};

// What the listing learns of one entry.
struct Looked {
    int index = 0;
    std::optional<Candidate> candidate;
    bool detectFailed = false;
};

Looked LookAt(const QFileInfo& entry, int index)
{
    Looked looked;
    looked.index = index;
    const auto item = Resolve(entry);
    if (!item)
        return looked;
    const QString path = item->absoluteFilePath();
    const VaroFormat::Kind kind = VaroFormat::Detect(path);
    looked.detectFailed = kind.failed;
    if (kind.failed || !Listable(kind.kind))
        return looked;
    looked.candidate = Candidate{index, item->lastModified().toSecsSinceEpoch(), path, item->fileName(),
                                 kind.kind, kind.label};
    return looked;
}

// The entries are looked at, in order, on a thread of their own, so that an
// item whose file system never answers holds that thread only: the listing
// leaves it behind and a new looker goes on after the item.
struct Looker {
    std::mutex mutex;
    std::condition_variable answered;
    std::deque<Looked> looked;
    int at = 0;              // the entry being looked at (1-based)
    bool finished = false;
    std::atomic<bool> left{false};  // the listing no longer waits for it
};

std::shared_ptr<Looker> StartLooker(const QFileInfoList& entries, int from)
{
    auto looker = std::make_shared<Looker>();
    looker->at = from;
    std::thread([looker, entries, from] {
        for (int i = from; i <= int(entries.size()) && !looker->left.load(); ++i) {
            {
                std::lock_guard hold(looker->mutex);
                looker->at = i;
            }
            const QFileInfo& entry = entries[i - 1];
            Looked looked;
            looked.index = i;
            if (!entry.fileName().startsWith(QLatin1Char('.')))  // invisible
                looked = LookAt(entry, i);
            std::lock_guard hold(looker->mutex);
            // The listing waits only on an empty queue.
            if (looker->looked.empty())
                looker->answered.notify_one();
            looker->looked.push_back(std::move(looked));
        }
        std::lock_guard hold(looker->mutex);
        looker->finished = true;
        looker->answered.notify_one();
    }).detach();
    return looker;
}

// Runs `look` on a thread of its own and waits for it while `wanted` says
// so: a folder on a share that stopped answering holds that thread, never
// the listing's one, and a newer listing starts at once.
template <typename T, typename Look, typename Wanted>
std::optional<T> WhileWanted(Look look, Wanted wanted)
{
    const std::shared_future<T> future = Platform::RunApart(std::move(look));
    while (future.wait_for(kCancelTick) != std::future_status::ready)
        if (!wanted())
            return std::nullopt;
    return future.get();
}

struct Opened {
    bool isDir = false;
    bool readable = false;
    QString path;
    QString name;
    QDateTime created;
    QDateTime modified;
    QFileInfoList entries;
};

} // namespace

void ThumbsLister::SetOpenFaultHook(OpenFaultHook hook) { Hook() = std::move(hook); }

ThumbsLister::ThumbsLister(QObject* parent)
    : QObject(parent)
{
    m_job.setMaxThreadCount(1);
    // The MIME database loads itself on first use; do that before the first
    // listing needs it.
    m_job.start([] { FileIcons::MimeName(QStringLiteral("/a.jpg")); });
}

ThumbsLister::~ThumbsLister()
{
    Cancel();
    m_job.waitForDone();
}

quint64 ThumbsLister::Start(const QString& folder)
{
    const quint64 generation = ++m_generation;
    ++m_running;
    m_job.start([this, generation, folder] {
        Run(generation, folder);
        --m_running;
    });
    return generation;
}

void ThumbsLister::Cancel()
{
    ++m_generation;
}

void ThumbsLister::Run(quint64 generation, const QString& folder)
{
    if (!Current(generation))
        return;
    const std::optional<Opened> opened = WhileWanted<Opened>(
        [folder] {
            Opened o;
            const QFileInfo dirInfo(folder);
            o.isDir = dirInfo.isDir();
            if (!o.isDir)
                return o;
            o.path = dirInfo.absoluteFilePath();
            o.name = dirInfo.fileName();
            o.created = dirInfo.birthTime();
            o.modified = dirInfo.lastModified();
            o.readable = Readable(folder);
            if (o.readable)
                // Read once: an item that disappears later is simply passed over.
                o.entries = QDir(folder).entryInfoList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDir::Name | QDir::IgnoreCase);
            return o;
        },
        [this, generation] { return Current(generation); });
    if (!opened)
        return;
    if (!opened->isDir) {
        Q_EMIT folderMissing(generation);
        return;
    }
    if (!opened->readable) {
        Q_EMIT folderUnreadable(generation, {opened->path, opened->name, 0, opened->created, opened->modified});
        return;
    }
    const QFileInfoList& entries = opened->entries;
    const int count = int(entries.size());
    Q_EMIT folderRead(generation, {opened->path, opened->name, count, opened->created, opened->modified});

    // The icon's MIME type goes by the name alone, so one lookup per
    // extension serves a folder of ten thousand photos.
    QHash<QString, QString> mimeBySuffix;
    auto mimeOf = [&](const Candidate& c) {
        if (c.kind == QLatin1String("folder"))
            return QStringLiteral("inode/directory");
        // By the name alone: the item is no folder, and its file system is
        // not asked again.
        const qsizetype dot = c.name.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0)
            return QMimeDatabase().mimeTypeForFile(c.name, QMimeDatabase::MatchExtension).name();
        const QString suffix = c.name.mid(dot).toLower();
        auto it = mimeBySuffix.find(suffix);
        if (it == mimeBySuffix.end())
            it = mimeBySuffix.insert(suffix,
                                     QMimeDatabase().mimeTypeForFile(c.name, QMimeDatabase::MatchExtension).name());
        return *it;
    };
    bool pending = false;
    bool detectFailed = false;
    QVector<Candidate> batch;
    int limit = 100;  // a small first batch: a screenful shows at once
    auto flush = [&](int index) {
        if (batch.isEmpty())
            return;
        QStringList thumbPaths;
        for (const Candidate& c : std::as_const(batch))
            if (WantsThumb(c.kind))
                thumbPaths << c.path;
        const auto records = VaroThumbCache::LookupMany(thumbPaths);
        QVector<QByteArray> jpegs(batch.size());
        for (int k = 0; k < batch.size(); ++k) {
            const auto it = records.constFind(batch[k].path);
            if (it != records.cend())
                jpegs[k] = VaroThumbCache::ReadCurrent(*it, batch[k].mtime);
        }
        QVector<ThumbRow> rows;
        QStringList mimes;
        rows.reserve(batch.size());
        for (int k = 0; k < batch.size(); ++k) {
            const Candidate& c = batch[k];
            ThumbRow row;
            row.jpeg = jpegs[k];
            row.label = c.label;
            if (WantsThumb(c.kind))
                row.state = row.jpeg.isEmpty() ? ThumbRow::Pending : ThumbRow::Cached;
            pending = pending || row.state == ThumbRow::Pending;
            row.cells[ThumbModel::NameCol] = c.name;
            row.cells[ThumbModel::RefCol] = Platform::FileRefText(c.path);
            row.cells[ThumbModel::KindCol] = c.kind;
            row.cells[ThumbModel::FormatCol] = c.label;
            rows.append(row);
            mimes << (row.jpeg.isEmpty() ? mimeOf(c) : QString());
        }
        batch.clear();
        if (Current(generation))
            Q_EMIT rowsListed(generation, rows, mimes, index, count);
        limit = qMin(limit * 2, 512);
    };

    std::shared_ptr<Looker> looker = count > 0 ? StartLooker(entries, 1) : nullptr;
    // The looker is left behind however the listing ends.
    const std::shared_ptr<void> leave(nullptr, [&looker](void*) {
        if (looker)
            looker->left.store(true);
    });
    std::deque<Looked> ready;
    for (int next = 1; next <= count;) {
        if (!Current(generation))
            return;
        if (!ready.empty()) {
            Looked looked = std::move(ready.front());
            ready.pop_front();
            next = looked.index + 1;
            if (looked.detectFailed && !std::exchange(detectFailed, true))
                Q_EMIT detectionFailed(generation);
            if (looked.candidate) {
                batch.append(std::move(*looked.candidate));
                if (batch.size() >= limit)
                    flush(looked.index);
            }
            continue;
        }
        int stuck = 0;
        bool lookerDone = false;
        {
            std::unique_lock hold(looker->mutex);
            const auto waitingSince = std::chrono::steady_clock::now();
            const int waitingAt = looker->at;
            while (looker->looked.empty() && !looker->finished && Current(generation)) {
                looker->answered.wait_for(hold, kCancelTick);
                if (looker->looked.empty() && looker->at == waitingAt
                    && std::chrono::steady_clock::now() - waitingSince > kItemPatience)
                    break;
            }
            ready.swap(looker->looked);
            stuck = looker->at;
            lookerDone = looker->finished;
        }
        if (!Current(generation))
            return;
        if (!ready.empty())
            continue;
        if (lookerDone)
            break;
        {
            // The item being looked at does not answer: it is passed over,
            // and a new looker goes on after it.
            looker->left.store(true);
            next = stuck + 1;
            looker = next <= count ? StartLooker(entries, next) : nullptr;
            if (!looker)
                break;
        }
    }
    flush(count);
    if (Current(generation))
        Q_EMIT listingFinished(generation, pending);
}
