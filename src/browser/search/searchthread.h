#pragma once
// The search thread: runs one name search at a time off the GUI thread and
// hands its finds, its status and its end back to the GUI thread.
//
// Run() starts a search (stopping one still under way: its late results are
// dropped, so the list gets only the new search's rows); Stop() asks the
// search to end after the item under way and returns at once. Signals are
// emitted on the thread that owns this object, only for the latest search,
// and searchEnded comes exactly once per Run().
#include "browser/search/namesearch.h"
#include "browser/thumbs/thumbmodel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class QFileInfo;
class QThread;
namespace pugi { class xml_document; }

// The rows of a batch of finds, with everything a list needs to show them: a
// picture or video whose thumbnail the cache holds and is current carries its
// JPEG bytes, every other row the MIME type of its icon at its place in
// `mimes`. Any thread but the GUI thread; the Favorites list fills its rows
// the same way.
class HitRows
{
public:
    void Make(const QList<SearchHit>& hits, QVector<ThumbRow>& rows, QStringList& mimes);

private:
    QString MimeOf(const SearchHit& hit, const QFileInfo& info);
    QHash<QString, QString> m_bySuffix;
};

struct SearchRequest {
    enum class Scope { Favorites, Folder, Volume };
    Scope scope = Scope::Folder;
    QString path;   // the folder to walk, or the volume's mount point
    QString text;   // the text as typed
    // The favourites as they stood when the search started: a copy, so the
    // worker never reads the document the GUI thread edits.
    std::shared_ptr<const pugi::xml_document> faves;
};

class SearchThread : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Completed,
        Stopped,
        Failed,            // "An error occurred when listing the contents..."
        FavesUnreadable,   // "Varolune cannot read the Favorites XML file."
    };
    Q_ENUM(End)

    explicit SearchThread(QObject* parent = nullptr);
    ~SearchThread() override;  // stops every search and waits for it

    void Run(const SearchRequest& request);
    void Stop();
    bool IsRunning() const { return m_running; }

    // Waits until no search thread is left (tests, the benchmark, closing).
    void WaitForIdle();

Q_SIGNALS:
    // A batch of finds and their rows for the results list, in the same
    // order. The rows were made here, off the GUI thread: a picture or video
    // whose thumbnail the cache holds and is current carries its JPEG bytes,
    // every other row the MIME type of its icon at its place in `mimes`.
    void hitsFound(const QList<SearchHit>& hits, const QVector<ThumbRow>& rows,
                   const QStringList& mimes);
    void statusChanged(const QString& text);
    void searchEnded(SearchThread::End end);

private:
    struct Job;
    class Poster;
    void Body(const std::shared_ptr<Job>& job, const SearchRequest& request);
    End Search(NameSearch& search, const SearchRequest& request);
    void Post(quint64 generation, std::function<void()> emitter);

    quint64 m_generation = 0;
    bool m_running = false;
    std::shared_ptr<Job> m_job;
    QSet<QThread*> m_threads;
};

Q_DECLARE_METATYPE(SearchHit)
