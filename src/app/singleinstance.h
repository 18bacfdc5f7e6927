#pragma once
// One program per configuration folder. The first start holds a lock file in
// the folder for its whole run and listens on a local socket named after the
// folder; a later start on the same folder hands its request (bring the
// window forward) to that program over the socket and ends before it reads or
// writes any of the folder's files. Two programs on one folder would each
// write the favourites and the thumbnail cache from their own copy and undo
// each other's changes.
//
// A lock left behind by a program that died never keeps a start out: the
// lock names its process, and a lock whose process is gone is stale and
// taken over.
#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // this program runs the folder and answers later starts
        HandedOver,  // the program running the folder has this start's request
        Unreachable, // a living program holds the folder but never answered
    };

    // `folder` is the configuration folder; it is made when missing.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks for at most `patienceMs`: no window exists yet, and a program
    // that is still starting or just ending answers within that time.
    Claim ClaimFolder(int patienceMs);
    // Later starts are no longer answered: the run is over, and they wait
    // for the lock (the program's end) instead of handing their request to
    // a program that is going.
    void StopAnswering();

    // The socket's path: in the runtime folder, named after the canonical
    // path of the configuration folder.
    QString SocketName() const { return m_socketName; }
    QString LockFileName() const;

Q_SIGNALS:
    // A later start asked for this program's window.
    void forwardRequested();

private:
    enum class Delivery { Answered, Waiting, Failed };
    void Listen();
    Delivery HandOver(const QDeadlineTimer& deadline);
    void Answer(QLocalSocket* socket);

    QString m_folder;
    QString m_socketName;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};
