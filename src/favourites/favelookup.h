#pragma once
// Looks at favourites' files off the GUI thread, the way the Search page
// makes its rows: whether each file is still there, its thumbnail when the
// cache holds a current one (still compressed), else the MIME type of its
// icon, and whether a thumbnail must be made. The answers come back in
// batches, in the order asked, so a long level fills in from the top while
// the window goes on.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

struct FaveLook {
    quint64 id = 0;    // the row's id in the list when asked
    int row = -1;      // where the row stood then
    QString reference; // the stored file reference (plain)
    QString kind;
    QString label;
};

struct FaveFound {
    quint64 id = 0;
    int row = -1;
    bool missing = false;
    QString path;      // the file, when it is there
    QByteArray jpeg;   // its current cached thumbnail
    bool pending = false; // a picture or video whose thumbnail is to be made
    QString mime;      // the icon's MIME type when there is no thumbnail
};

class FaveLookup : public QObject {
    Q_OBJECT
public:
    explicit FaveLookup(QObject* parent = nullptr);
    ~FaveLookup() override; // drops what is still running and waits for it

    // Starts looking; the answers carry the returned generation.
    quint64 Start(const QVector<FaveLook>& looks);
    // Drops every lookup started so far: none of their answers arrive.
    void Cancel();

Q_SIGNALS:
    // `last` with the final batch of a lookup (an empty one for nothing asked).
    void found(quint64 generation, const QVector<FaveFound>& batch, bool last);

private:
    struct Run;
    QThreadPool m_pool;
    quint64 m_generation = 0;
    quint64 m_dropped = 0; // generations up to this one were cancelled
    std::vector<std::shared_ptr<Run>> m_runs;
};
