#pragma once
// Makes the pending thumbnails of a list in parallel and hands them back in
// row order, so the progress event of each row comes before its picture and
// the rows fill in from the top. Starting again (or Cancel) drops the results
// of the earlier pass.
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QVector>
#include <memory>

class DecodeBudget;

struct ThumbJob {
    int row = -1;
    QString path;
    QString kind;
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
    void Cancel();
    bool IsRunning() const;
    quint64 Generation() const { return m_generation; }

Q_SIGNALS:
    // In row order; picture is null when none could be made.
    void thumbnailMade(quint64 generation, int row, int count, const QString& path, const QImage& picture);
    void passFinished(quint64 generation);

private:
    struct Pass;
    DecodeBudget& m_budget;
    QThreadPool m_pool;
    std::shared_ptr<Pass> m_pass;
    quint64 m_generation = 0;
};
