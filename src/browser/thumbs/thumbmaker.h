#pragma once
// Makes the pending thumbnails of a list and hands them back, the rows of
// each medium (disk, share) in row order, so the progress event of each row
// comes before its picture and the rows fill in from the top. The work runs
// in the thumbnail queues of the files' media: a share that stops answering
// holds its own rows and a few threads, never the rows of another medium.
// A thumbnail that could not be made because its medium did not answer is
// tried again, later, for as long as the pass is wanted. Starting again (or
// Cancel) drops the results of the earlier pass.
#include <QImage>
#include <QObject>
#include <QVector>
#include <memory>

class DecodeBudget;

struct ThumbJob {
    int row = -1;
    QString path;
    QString kind;
    quint64 id = 0;  // the row's id in its model, when the receiver wants it
};

class ThumbMaker : public QObject {
    Q_OBJECT
public:
    explicit ThumbMaker(QObject* parent = nullptr);
    // Decodes draw on `budget` instead of the one the program shares.
    explicit ThumbMaker(DecodeBudget& budget, QObject* parent = nullptr);
    ~ThumbMaker() override;

    // count: the rows the list held when the pass began. Returns the pass's
    // generation; signals carry it so a receiver can drop older passes.
    quint64 Start(const QVector<ThumbJob>& jobs, int count);
    // Adds jobs to the pass under way (starts one when none is).
    quint64 Add(const QVector<ThumbJob>& jobs);
    void Cancel();
    bool IsRunning() const;
    quint64 Generation() const { return m_generation; }
    // The file the pass has been waiting on for `ms` or more while no other
    // thumbnail came; empty when it is not waiting so.
    QString WaitedFor(int ms) const;

    // The thumbnail queues' threads for each medium.
    static int ThreadsPerMedium();
    // Tests: how long a thumbnail whose medium did not answer waits before
    // it is tried again, at first (it doubles each time up to 16 times it).
    static void SetRetryForTest(int ms);

Q_SIGNALS:
    // In row order per medium; picture is null when none could be made.
    void thumbnailMade(quint64 generation, int row, int count, const QString& path, const QImage& picture,
                       quint64 id);
    void passFinished(quint64 generation);

private:
    struct Pass;
    static void Work(const std::shared_ptr<Pass>& pass, int k);
    void Retry(const std::shared_ptr<Pass>& pass, int k, int delayMs);
    void Queue(const std::shared_ptr<Pass>& pass, int from);

    DecodeBudget& m_budget;
    std::shared_ptr<Pass> m_pass;
    quint64 m_generation = 0;
};
