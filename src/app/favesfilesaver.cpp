#include "app/favesfilesaver.h"

#include "app/xmlfile.h"
#include "platform/savefile.h"

#include <QDebug>
#include <QCoreApplication>

namespace {
// Far longer than writing the largest file the program reads takes.
constexpr int kQuitWaitMs = 10000;
} // namespace

struct FavesFileSaver::Item {
    quint64 job = 0;
    quint64 failuresHeard = 0;
    std::unique_ptr<Edits> edits; // none for a rebase
    QByteArray base;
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
    // Quit waits for the last save; a bound, so a file system that hangs
    // cannot keep the program from ending.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { Finish(kQuitWaitMs); });
    m_thread = std::thread([this] { Run(); });
}

FavesFileSaver::~FavesFileSaver()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void FavesFileSaver::Rebase(const QByteArray& text)
{
    auto item = std::make_unique<Item>();
    item->base = text;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_all();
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

void FavesFileSaver::SetBeforeWrite(std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_beforeWrite = std::move(hook);
}

void FavesFileSaver::Run()
{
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
                m_based = XmlFile::LoadText(m_copy, item->base);
                continue;
            }
            quint64 failures = 0;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                failures = m_failures;
            }
            if (item->failuresHeard != failures)
                continue; // undone by the window's side already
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
    const std::optional<QByteArray> text = XmlFile::FileText(m_copy);
    QString error = QStringLiteral("the file would be larger than %1 bytes").arg(XmlFile::MaxFileBytes);
    if (!text || !Platform::WriteFileAtomically(path, *text, &error)) {
        qWarning().noquote() << "Could not save" << path << ":" << error;
        Fail(applied);
        return;
    }
    for (const Item* item : applied)
        Q_EMIT Saved(item->job, true);
    applied.clear();
}

void FavesFileSaver::Fail(std::vector<Item*>& applied)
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
        Q_EMIT Saved(item->job, false);
    applied.clear();
}
