#include "browser/listing/entrylooks.h"

#include "app/varoformat.h"
#include "platform/mediumqueue.h"

#include <QFileInfo>
#include <QHash>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// The listings' queues: a medium that stops answering holds this many of
// them at most, whatever is listed after it.
constexpr int kThreadsPerMedium = 4;

Platform::MediumQueue& ListingQueue()
{
    // Never destroyed: its threads may be held by a share at the end.
    static auto* queue = new Platform::MediumQueue(kThreadsPerMedium);
    return *queue;
}

bool Listable(const QString& kind)
{
    return kind == QLatin1String("folder") || kind == QLatin1String("image")
        || kind == QLatin1String("audio") || kind == QLatin1String("video");
}

// The looks a job takes at a time: a few first, so the top of the list
// shows at once, then more, so a long folder is few jobs.
int ChunkSize(int done) { return done < 32 ? 8 : 64; }

} // namespace

struct EntryLooks::State {
    mutable std::mutex mutex;
    std::condition_variable answered;
    QHash<int, EntryLook> looks;
    QVector<QString> media;  // by index - 1; a link's turns to its target's
    std::atomic<bool> dropped{false};

    void Answer(EntryLook look)
    {
        std::lock_guard hold(mutex);
        looks.insert(look.index, std::move(look));
        answered.notify_all();
    }
};

namespace {

// The item itself (a link's target): its kind by name, its time.
EntryLook Finish(const QFileInfo& item, int index)
{
    EntryLook look;
    look.index = index;
    if (!item.exists())
        return look;
    const QString path = item.absoluteFilePath();
    const VaroFormat::Kind kind = VaroFormat::Detect(path);
    look.detectFailed = kind.failed;
    if (kind.failed || !Listable(kind.kind))
        return look;
    look.entry = ListedEntry{index, item.lastModified().toSecsSinceEpoch(), path, item.fileName(), kind.kind,
                             kind.label};
    return look;
}

// A symbolic link is followed to what it names, on the medium that holds
// it; a broken link, a link loop, or a name the file system cannot be asked
// about again (not valid UTF-8) gives nothing.
void Look(const std::shared_ptr<EntryLooks::State>& state, const QString& path, int index)
{
    const QFileInfo entry(path);
    if (entry.fileName().contains(QChar::ReplacementCharacter) && !entry.exists()) {
        state->Answer({index, std::nullopt, false});
        return;
    }
    if (!entry.isSymLink()) {
        state->Answer(Finish(entry, index));
        return;
    }
    const QString target = entry.symLinkTarget();
    if (target.isEmpty()) {
        state->Answer({index, std::nullopt, false});
        return;
    }
    {
        // What the look waits on: the target's medium as far as known yet.
        std::lock_guard hold(state->mutex);
        state->media[index - 1] = Platform::MediumOf(target);
    }
    // The target's own links lead on, each read where it lies.
    Platform::FindMedium(target, [state, target, index](const Platform::FoundMedium& found) {
        {
            std::lock_guard hold(state->mutex);
            state->media[index - 1] = found.medium;  // what the look waits on now
        }
        ListingQueue().RunOnMedium(found.medium, [state, target, index] {
            if (!state->dropped)
                state->Answer(Finish(QFileInfo(target), index));
        });
    });
}

} // namespace

EntryLooks::EntryLooks(const QFileInfoList& entries, const QString& real)
    : m_state(std::make_shared<State>())
{
    const int count = int(entries.size());
    QStringList paths;
    QVector<QString> media;
    paths.reserve(count);
    media.reserve(count);
    const QString folder = real.endsWith(QLatin1Char('/')) ? real : real + QLatin1Char('/');
    for (const QFileInfo& entry : entries) {
        paths << entry.absoluteFilePath();
        // Where the folder really is, by the text: an entry is on the
        // folder's medium unless it is a mount point, which shows a medium
        // of its own. The folder's links are not followed again.
        media.append(Platform::MediumOf(folder + entry.fileName()));
    }
    m_state->media = media;
    int done = 0;
    for (int i = 0; i < count;) {
        const QString medium = media[i];
        QVector<int> chunk;
        for (; i < count && media[i] == medium && chunk.size() < ChunkSize(done); ++i) {
            if (entries[i].fileName().startsWith(QLatin1Char('.')))  // invisible
                m_state->Answer({i + 1, std::nullopt, false});
            else
                chunk.append(i + 1);
        }
        done += int(chunk.size());
        if (chunk.isEmpty())
            continue;
        QStringList chunkPaths;
        for (const int index : std::as_const(chunk))
            chunkPaths << paths[index - 1];
        ListingQueue().RunOnMedium(medium, [state = m_state, chunk, chunkPaths] {
            for (int k = 0; k < chunk.size() && !state->dropped; ++k)
                Look(state, chunkPaths[k], chunk[k]);
        });
    }
}

EntryLooks::~EntryLooks()
{
    m_state->dropped = true;
}

std::optional<EntryLook> EntryLooks::Take(int index, std::chrono::milliseconds wait)
{
    std::unique_lock hold(m_state->mutex);
    if (!m_state->answered.wait_for(hold, wait, [&] { return m_state->looks.contains(index); }))
        return std::nullopt;
    return m_state->looks.take(index);
}

bool EntryLooks::Answered(int index) const
{
    std::lock_guard hold(m_state->mutex);
    return m_state->looks.contains(index);
}

QString EntryLooks::MediumOf(int index) const
{
    std::lock_guard hold(m_state->mutex);
    return m_state->media.value(index - 1);
}

void EntryLooks::RunOnMediumOf(const QString& path, std::function<void(const QString&, const QString&)> work)
{
    // Followed afresh at every listing: a link may lead elsewhere since.
    Platform::FindMedium(path, [work = std::move(work)](const Platform::FoundMedium& found) {
        ListingQueue().RunOnMedium(found.medium, [work, found] { work(found.real, found.medium); });
    });
}
