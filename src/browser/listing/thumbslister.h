#pragma once
// Lists a folder for the Browse page off the GUI thread: every visible item
// of a listable kind (folder, image, audio, video) in name order, with its
// cached thumbnail when the cache holds a current one. Rows go to the GUI
// thread in batches by queued signals, each tagged with the listing's
// generation; Start cancels the listing before it ("kill and run again"),
// and receivers drop anything of an older generation.
//
// The folder and its items are looked at in the listing queues of their
// media (see EntryLooks). An item whose disk or share does not answer within
// about a second is said to be waited for, and the listing goes on without
// it; when it answers, however late, it joins the listing (rowsJoined) until
// the listing is cancelled. No item is ever left out for being slow.
#include "browser/thumbs/thumbmodel.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>

struct FolderFacts {
    QString path;
    QString name;
    int items = 0;  // every item the folder holds, hidden ones included
    QDateTime created;
    QDateTime modified;
};

class ThumbsLister : public QObject {
    Q_OBJECT
public:
    explicit ThumbsLister(QObject* parent = nullptr);
    ~ThumbsLister() override;

    // Cancels a running listing and lists `folder`. Returns the new generation.
    quint64 Start(const QString& folder);
    void Cancel();
    bool IsRunning() const { return m_running.load() > 0; }
    quint64 Generation() const { return m_generation.load(); }

    // Test hook: tests stand in for a folder the system refuses to open,
    // which a process running as root never meets. A non-zero answer is the
    // errno the opening then fails with; an empty hook: no faults.
    using OpenFaultHook = std::function<int(const QString& folder)>;
    static void SetOpenFaultHook(OpenFaultHook hook);

Q_SIGNALS:
    // The folder is missing: nothing was listed and nothing should change.
    void folderMissing(quint64 generation);
    // The folder is there but the system refused to read it (permissions):
    // its facts without an item count, and no rows.
    void folderUnreadable(quint64 generation, const FolderFacts& facts);
    void folderRead(quint64 generation, const FolderFacts& facts);
    // A batch of rows. A row with a current cached thumbnail carries its
    // JPEG bytes; the others have neither bytes nor picture, and the GUI
    // gives them the icon of the MIME type at the same place in `mimes`. index is the folder index (1-based, hidden items counted) of
    // the batch's last row, count the folder's item count.
    void rowsListed(quint64 generation, const QVector<ThumbRow>& rows, const QStringList& mimes,
                    int index, int count);
    // An item's kind could not be detected (at most once a listing); the
    // item is passed over and the listing goes on.
    void detectionFailed(quint64 generation);
    // The first pass is over; pending: a row needs its thumbnail made.
    void listingFinished(quint64 generation, bool pending);
    // Rows of items that answered after the rows around them were listed.
    void rowsJoined(quint64 generation, const QVector<ThumbRow>& rows, const QStringList& mimes);
    // The name of the folder or item the listing has waited on for about a
    // second, and the medium it waits on; empty once nothing is waited for
    // any more.
    void waitingFor(quint64 generation, const QString& name, const QString& medium);

public:
    // How long the listing waits on an item before it goes on without it.
    static constexpr std::chrono::milliseconds kPatience{1000};

private:
    void Run(quint64 generation, const QString& folder);
    bool Current(quint64 generation) const { return m_generation.load() == generation; }

    QThreadPool m_job;  // one listing at a time; a cancelled one ends at its next item
    std::atomic<quint64> m_generation{0};
    std::atomic<int> m_running{0};
};
