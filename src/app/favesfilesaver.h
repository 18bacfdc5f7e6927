#pragma once
// The favourites file's save thread. A command changes the document on the
// window's thread and hands over only what it did (its edits, a few texts);
// this thread keeps its own copy of the document, replays the edits on it,
// makes the text and writes the file, so a long list never holds the window
// while it is written. Saves land in the order they were queued, several
// queued ones in one write. When a save fails, its edits and every later one
// still queued are undone here and reported as failed, and the window's side
// undoes them too: the file, the copy and the document stay alike.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <pugixml.hpp>

class FavesFileSaver : public QObject {
    Q_OBJECT
public:
    // One command's edits, replayed on the save thread's copy.
    struct Edits {
        virtual ~Edits() = default;
        // False when the copy does not hold what the edits expect; whatever
        // was applied is then undone.
        virtual bool Apply(pugi::xml_document& doc) = 0;
        virtual void Undo(pugi::xml_document& doc) = 0;
    };

    // Made on the window's thread on first use.
    static FavesFileSaver& Instance();
    ~FavesFileSaver() override;

    // The copy starts again from a copy of this document: the file as it
    // was read at start, or a document that was just written whole. Copying
    // the document costs a fraction of reading its text again, which on a
    // busy machine took the save thread longer than Quit waits.
    void Rebase(const pugi::xml_document& doc);
    // The same for the document as the program read it at start, copied on
    // a thread of its own so the window shows meanwhile. The document must
    // not change until the copy is made: whatever changes it first waits
    // for the copy (WaitForCopy); reading it meanwhile is fine.
    void RebaseSoon(const pugi::xml_document& doc);
    // Returns once no copy of the window's document is being made.
    void WaitForCopy();
    // Queues one command's save of the file at `path`; its number comes back
    // in Saved.
    quint64 Queue(std::unique_ptr<Edits> edits, const QString& path);
    // Waits until every queued save has landed or failed, at most `ms`;
    // false when saves were still running then.
    bool Finish(int ms);
    // Without waiting: every queued save has landed or failed, and Saved has
    // been emitted for each and its receivers have returned.
    bool Settled();
    // A save's result is on its way to the window's thread, or its
    // receivers (an alert among them) are still running.
    bool Unheard();
    // The program is ending without them: saves not yet written are not
    // written any more, so the file stays as it is, and no result is
    // emitted from now on.
    void GiveUp();

    // Test hook: runs on the save thread before each write.
    void SetBeforeWrite(std::function<void()> hook);
    // Test hook: runs where the start copy is made, before it is made.
    void SetBeforeCopy(std::function<void()> hook);

Q_SIGNALS:
    // For each queued save, in order, on the window's thread; `tooLarge`
    // when it failed because the file would pass XmlFile::MaxFileBytes.
    void Saved(quint64 job, bool ok, bool tooLarge);

private:
    FavesFileSaver();
    struct Item;
    void Run();
    void Flush(std::vector<Item*>& applied, const QString& path);
    void Fail(std::vector<Item*>& applied, bool tooLarge = false);
    void Post(quint64 job, bool ok, bool tooLarge = false);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<Item>> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    quint64 m_next = 0;
    // Raised by each failure on the save thread; a save queued before the
    // window heard of the last failure was undone there and is dropped here.
    quint64 m_failures = 0;
    quint64 m_heard = 0;
    // Results handed to the window's thread, and those whose receivers ran.
    quint64 m_posted = 0;
    quint64 m_delivered = 0;
    bool m_givenUp = false;
    pugi::xml_document m_copy;
    bool m_based = false;
    std::function<void()> m_beforeWrite;
    std::thread m_thread;
    // The start copy's thread, and the copy it makes (see RebaseSoon).
    struct Copying;
    std::shared_ptr<Copying> m_copying;
    std::function<void()> m_beforeCopy;
    std::thread m_copier;
};
