#include "app/favesfilesaver.h"

#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "platform/savefile.h"

#include <QDebug>

#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kSaveNice = 10;
} // namespace

struct FavesFileSaver::Copying {
    std::mutex lock;
    std::condition_variable made;
    bool done = false;
    pugi::xml_document doc;

    void Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        made.wait(hold, [this] { return done; });
    }
};

struct FavesFileSaver::Item {
    quint64 job = 0;
    quint64 failuresHeard = 0;
    std::unique_ptr<Edits> edits; // none for a rebase
    std::unique_ptr<pugi::xml_document> base;
    std::shared_ptr<Copying> copying; // a rebase whose copy is still made elsewhere
    QString path;
};

FavesFileSaver& FavesFileSaver::Instance()
{
    static FavesFileSaver saver;
    return saver;
}

FavesFileSaver::FavesFileSaver()
{
    // Delivered before any other receiver: saves queued from now on are
    // made on the copy as the window's side has restored it.
    connect(this, &FavesFileSaver::Saved, this, [this](quint64, bool ok) {
        if (!ok) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_heard = m_failures;
        }
    });
    m_thread = std::thread([this] { Run(); });
}

FavesFileSaver::~FavesFileSaver()
{
    if (m_copier.joinable())
        m_copier.join();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void FavesFileSaver::Rebase(const pugi::xml_document& doc)
{
    auto item = std::make_unique<Item>();
    item->base = std::make_unique<pugi::xml_document>();
    item->base->reset(doc);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_all();
}

void FavesFileSaver::RebaseSoon(const pugi::xml_document& doc)
{
    WaitForCopy();
    if (m_copier.joinable())
        m_copier.join();
    auto copying = std::make_shared<Copying>();
    auto item = std::make_unique<Item>();
    item->copying = copying;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_copying = copying;
        m_queue.push_back(std::move(item));
    }
    // At the window's own priority: the first change waits for it.
    m_copier = std::thread([copying, &doc, hook = m_beforeCopy] {
        if (hook)
            hook();
        copying->doc.reset(doc);
        {
            std::lock_guard<std::mutex> hold(copying->lock);
            copying->done = true;
        }
        copying->made.notify_all();
    });
    m_wake.notify_all();
}

void FavesFileSaver::WaitForCopy()
{
    std::shared_ptr<Copying> copying;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        copying = std::exchange(m_copying, nullptr);
    }
    if (copying)
        copying->Wait();
}

quint64 FavesFileSaver::Queue(std::unique_ptr<Edits> edits, const QString& path)
{
    auto item = std::make_unique<Item>();
    item->edits = std::move(edits);
    item->path = path;
    quint64 job = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        job = item->job = ++m_next;
        item->failuresHeard = m_heard;
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_all();
    return job;
}

bool FavesFileSaver::Finish(int ms)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_idle.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_queue.empty() && !m_busy; });
}

bool FavesFileSaver::Settled()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.empty() && !m_busy && m_posted == m_delivered;
}

bool FavesFileSaver::Unheard()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_posted != m_delivered;
}

void FavesFileSaver::GiveUp()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_givenUp = true;
}

void FavesFileSaver::SetBeforeCopy(std::function<void()> hook) { m_beforeCopy = std::move(hook); }

void FavesFileSaver::SetBeforeWrite(std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_beforeWrite = std::move(hook);
}

void FavesFileSaver::Run()
{
    // Below the window's thread: a save may wait a little, the window not.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kSaveNice);
    for (;;) {
        std::deque<std::unique_ptr<Item>> batch;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            batch.swap(m_queue);
            m_busy = true;
        }
        // Every save queued meanwhile goes into one write: the file then
        // holds the last command's document, which is what each of them
        // would have left once the last had landed.
        std::vector<Item*> applied;
        QString path;
        for (const std::unique_ptr<Item>& item : batch) {
            if (!item->edits) {
                Flush(applied, path);
                if (item->copying) {
                    item->copying->Wait();
                    m_copy = std::move(item->copying->doc);
                } else {
                    m_copy = std::move(*item->base);
                }
                m_based = true;
                continue;
            }
            quint64 failures = 0;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                failures = m_failures;
            }
            if (item->failuresHeard != failures)
                continue; // undone by the window's side already
            // Without a document handed over, the file itself is the base.
            if (!m_based)
                m_based = XmlFile::Load(m_copy, item->path);
            if (!m_based || !item->edits->Apply(m_copy)) {
                applied.push_back(item.get());
                item->edits.reset();
                Fail(applied);
                continue;
            }
            if (!path.isEmpty() && path != item->path)
                Flush(applied, path);
            path = item->path;
            applied.push_back(item.get());
        }
        Flush(applied, path);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

void FavesFileSaver::Flush(std::vector<Item*>& applied, const QString& path)
{
    if (applied.empty())
        return;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        hook = m_beforeWrite;
    }
    if (hook)
        hook();
    bool givenUp = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        givenUp = m_givenUp;
    }
    std::optional<QByteArray> text;
    QString error = QStringLiteral("the program ended before it was written");
    // Never into a folder that another program holds now (this one's was
    // moved or deleted): the change is undone and said not to be saved.
    // Nor into another folder at the path that holds what another program
    // saved there since this one read or wrote its files.
    const bool mayWrite = givenUp || VaroGlobals::MayWriteConfigFolder();
    if (!mayWrite) {
        error = QStringLiteral("another Varolune uses the preferences folder now, or saved its own files there");
    } else if (!givenUp) {
        text = XmlFile::FileText(m_copy);
        error = QStringLiteral("the file would be larger than %1 bytes").arg(XmlFile::MaxFileBytes);
    }
    if (!text || !Platform::WriteFileAtomically(path, *text, &error)) {
        qWarning().noquote() << "Could not save" << path << ":" << error;
        Fail(applied, mayWrite && !givenUp && !text);
        return;
    }
    VaroGlobals::NoteOwnFile(path);
    for (const Item* item : applied)
        Post(item->job, true);
    applied.clear();
}

void FavesFileSaver::Fail(std::vector<Item*>& applied, bool tooLarge)
{
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
        if ((*it)->edits)
            (*it)->edits->Undo(m_copy);
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_failures;
    }
    for (const Item* item : applied)
        Post(item->job, false, tooLarge);
    applied.clear();
}

void FavesFileSaver::Post(quint64 job, bool ok, bool tooLarge)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_posted;
    }
    // Emitted on the window's thread: once a result counts as heard, every
    // receiver has run, a failure's alert included.
    // Once the saves were given up, the user has been told already that
    // the favourites could not be saved, and nothing more is said.
    QMetaObject::invokeMethod(this, [this, job, ok, tooLarge] {
        bool givenUp = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            givenUp = m_givenUp;
        }
        if (!givenUp)
            Q_EMIT Saved(job, ok, tooLarge);
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_delivered;
    }, Qt::QueuedConnection);
}
