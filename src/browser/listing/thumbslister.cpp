#include "browser/listing/thumbslister.h"

#include "app/varoformat.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/listing/entrylooks.h"
#include "platform/fileicons.h"
#include "platform/filerefs.h"
#include "platform/mediumqueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <chrono>
#include <dirent.h>
#include <future>
#include <thread>

namespace {

bool WantsThumb(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("video");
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

// How often a wait looks whether its listing is still wanted.
constexpr std::chrono::milliseconds kCancelTick{50};

struct Opened {
    QString real;    // the folder with its links followed
    QString medium;  // the medium it is on
    bool isDir = false;
    bool readable = false;
    QString path;
    QString name;
    QDateTime created;
    QDateTime modified;
    QFileInfoList entries;
};

Opened Open(const QString& folder)
{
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
        o.entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name | QDir::IgnoreCase);
    return o;
}

QString NameOf(const QString& path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? clean : name;
}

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
    // The folder itself, in its medium's queue; waited for while wanted.
    const std::shared_future<Opened> opening
        = EntryLooks::Run<Opened>(folder, [folder](const QString& real, const QString& medium) {
              Opened opened = Open(folder);
              opened.real = real;
              opened.medium = medium;
              return opened;
          });
    const auto waitingSince = std::chrono::steady_clock::now();
    bool said = false;
    while (opening.wait_for(kCancelTick) != std::future_status::ready) {
        if (!Current(generation))
            return;
        if (!said && std::chrono::steady_clock::now() - waitingSince >= kPatience) {
            said = true;
            // Which medium is not known before the folder's links are
            // followed: the one its text names stands for it meanwhile.
            Q_EMIT waitingFor(generation, NameOf(folder), Platform::MediumOf(folder));
        }
    }
    if (said)
        Q_EMIT waitingFor(generation, QString(), QString());
    const Opened& opened = opening.get();
    if (!opened.isDir) {
        Q_EMIT folderMissing(generation);
        return;
    }
    if (!opened.readable) {
        Q_EMIT folderUnreadable(generation, {opened.path, opened.name, 0, opened.created, opened.modified});
        return;
    }
    const QFileInfoList& entries = opened.entries;
    const int count = int(entries.size());
    Q_EMIT folderRead(generation, {opened.path, opened.name, count, opened.created, opened.modified});

    // The icon's MIME type goes by the name alone, so one lookup per
    // extension serves a folder of ten thousand photos.
    QHash<QString, QString> mimeBySuffix;
    auto mimeOf = [&](const ListedEntry& c) {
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
    QVector<ListedEntry> batch;
    int limit = 100;  // a small first batch: a screenful shows at once
    // The rows of a batch, with the thumbnails the cache holds.
    auto rowsOf = [&](QVector<ListedEntry>& listed, QStringList& mimes) {
        QStringList thumbPaths;
        for (const ListedEntry& c : std::as_const(listed))
            if (WantsThumb(c.kind))
                thumbPaths << c.path;
        const auto records = VaroThumbCache::LookupMany(thumbPaths);
        QVector<ThumbRow> rows;
        rows.reserve(listed.size());
        for (const ListedEntry& c : std::as_const(listed)) {
            ThumbRow row;
            const auto it = records.constFind(c.path);
            if (it != records.cend())
                row.jpeg = VaroThumbCache::ReadCurrent(*it, c.mtime);
            row.label = c.label;
            if (WantsThumb(c.kind))
                row.state = row.jpeg.isEmpty() ? ThumbRow::Pending : ThumbRow::Cached;
            row.cells[ThumbModel::NameCol] = c.name;
            row.cells[ThumbModel::RefCol] = Platform::FileRefText(c.path);
            row.cells[ThumbModel::KindCol] = c.kind;
            row.cells[ThumbModel::FormatCol] = c.label;
            rows.append(row);
            mimes << (row.jpeg.isEmpty() ? mimeOf(c) : QString());
        }
        listed.clear();
        return rows;
    };
    auto flush = [&](int index) {
        if (batch.isEmpty())
            return;
        QStringList mimes;
        const QVector<ThumbRow> rows = rowsOf(batch, mimes);
        for (const ThumbRow& row : rows)
            pending = pending || row.state == ThumbRow::Pending;
        if (Current(generation))
            Q_EMIT rowsListed(generation, rows, mimes, index, count);
        limit = qMin(limit * 2, 512);
    };
    auto take = [&](const EntryLook& look, QVector<ListedEntry>& into) {
        if (look.detectFailed && !std::exchange(detectFailed, true))
            Q_EMIT detectionFailed(generation);
        if (look.entry)
            into.append(*look.entry);
    };

    EntryLooks looks(entries, opened.real);
    // Items waited for past the patience, in order; the listing went on
    // without them and they join when they answer.
    QVector<int> late;
    QString saidWaiting;
    auto sayWaiting = [&] {
        const QString name = late.isEmpty() ? QString() : entries[late.first() - 1].fileName();
        if (name != saidWaiting)
            Q_EMIT waitingFor(generation, saidWaiting = name, late.isEmpty() ? QString() : looks.MediumOf(late.first()));
    };
    // Late items that answered: flushed rows first, so the list is in name
    // order when they are put in their places.
    auto join = [&](int index) {
        QVector<ListedEntry> joined;
        for (int k = 0; k < late.size();) {
            if (const auto look = looks.Take(late[k], std::chrono::milliseconds(0))) {
                take(*look, joined);
                late.removeAt(k);
            } else {
                ++k;
            }
        }
        if (joined.isEmpty()) {
            sayWaiting();
            return;
        }
        flush(index);
        QStringList mimes;
        const QVector<ThumbRow> rows = rowsOf(joined, mimes);
        if (Current(generation))
            Q_EMIT rowsJoined(generation, rows, mimes);
        sayWaiting();
    };
    auto lateOn = [&](const QString& medium) {
        for (const int index : std::as_const(late))
            if (looks.MediumOf(index) == medium)
                return true;
        return false;
    };
    for (int next = 1; next <= count; ++next) {
        const auto since = std::chrono::steady_clock::now();
        // An item whose medium already keeps one waiting is not waited for
        // again; the others get about a second.
        const bool mediumLate = lateOn(looks.MediumOf(next));
        for (;;) {
            if (!Current(generation))
                return;
            if (const auto look = looks.Take(next, mediumLate ? std::chrono::milliseconds(0) : kCancelTick)) {
                take(*look, batch);
                if (batch.size() >= limit)
                    flush(next);
                break;
            }
            if (mediumLate || std::chrono::steady_clock::now() - since >= kPatience) {
                flush(next - 1);
                late.append(next);
                break;
            }
            // A slow medium: the rows so far show while the next is awaited.
            flush(next - 1);
        }
        if (!late.isEmpty())
            join(next);
    }
    flush(count);
    if (!Current(generation))
        return;
    Q_EMIT listingFinished(generation, pending);
    // The items still waited for join when they answer, for as long as this
    // listing is the one wanted.
    while (!late.isEmpty()) {
        if (!Current(generation))
            return;
        std::this_thread::sleep_for(kCancelTick);
        join(count);
    }
}
