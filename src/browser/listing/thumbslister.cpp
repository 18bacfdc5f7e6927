#include "browser/listing/thumbslister.h"

#include "app/varoformat.h"
#include "browser/thumbs/thumbcache.h"
#include "platform/fileicons.h"
#include "platform/filerefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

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
    const QFileInfo dirInfo(folder);
    if (!dirInfo.isDir()) {
        Q_EMIT folderMissing(generation);
        return;
    }
    if (!Readable(folder)) {
        Q_EMIT folderUnreadable(generation, {dirInfo.absoluteFilePath(), dirInfo.fileName(), 0,
                                             dirInfo.birthTime(), dirInfo.lastModified()});
        return;
    }
    // Read once: an item that disappears later is simply passed over.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    const int count = int(entries.size());
    Q_EMIT folderRead(generation, {dirInfo.absoluteFilePath(), dirInfo.fileName(), count,
                                   dirInfo.birthTime(), dirInfo.lastModified()});

    // The icon's MIME type goes by the name alone, so one lookup per
    // extension serves a folder of ten thousand photos.
    QHash<QString, QString> mimeBySuffix;
    auto mimeOf = [&](const Candidate& c) {
        if (c.kind == QLatin1String("folder"))
            return QStringLiteral("inode/directory");
        const qsizetype dot = c.name.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0)
            return FileIcons::MimeName(c.path);
        const QString suffix = c.name.mid(dot).toLower();
        auto it = mimeBySuffix.find(suffix);
        if (it == mimeBySuffix.end())
            it = mimeBySuffix.insert(suffix, FileIcons::MimeName(c.path));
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

    for (int i = 1; i <= count; ++i) {
        if (!Current(generation))
            return;
        const QFileInfo& entry = entries[i - 1];
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;  // invisible
        const auto item = Resolve(entry);
        if (!item)
            continue;
        const QString path = item->absoluteFilePath();
        const VaroFormat::Kind kind = VaroFormat::Detect(path);
        if (kind.failed && !std::exchange(detectFailed, true))
            Q_EMIT detectionFailed(generation);
        if (kind.failed || !Listable(kind.kind))
            continue;
        batch.append({i, item->lastModified().toSecsSinceEpoch(), path, item->fileName(), kind.kind, kind.label});
        if (batch.size() >= limit)
            flush(i);
    }
    flush(count);
    if (Current(generation))
        Q_EMIT listingFinished(generation, pending);
}
