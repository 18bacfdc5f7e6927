#pragma once
// One program per configuration folder. A later start on the folder of a
// running program hands its request (bring the window forward) to that
// program and ends before it reads or writes any of the folder's files. Two
// programs on one folder would each write the favourites and the thumbnail
// cache from their own copy and undo each other's changes.
//
// What decides is a living program, never a file that says so: the program
// holds an flock on the folder itself (nothing can delete it, and the kernel
// lets go when the process ends, however it ends) and listens on a socket
// in the abstract namespace named after the folder's device and inode, so
// that every start on this machine finds it whatever its environment says.
// Where the file system has no flock, binding that name is the claim.
//
// The lock file "Varolune.lock" only tells other machines that share the
// home folder that the folder is in use here. On this machine it decides
// nothing: empty, garbage, a FIFO or a dead process's lock is overwritten.
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,        // this program runs the folder and answers later starts
        HandedOver,   // the program running the folder has this start's request
        NotAnswering, // a program holds the folder but does not answer (stopped, hung)
        Ending,       // the program holding the folder is ending: it waits for its saves
        OtherMachine, // the lock names a program on another machine sharing the folder
        Unreachable,  // a program of this machine holds the folder, but its socket cannot be
                      // reached (another network namespace, another user)
    };

    // `folder` is the configuration folder; it is made when missing.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks for at most `patienceMs`: no window exists yet. A program still
    // starting answers once its loop runs; a stopped one is given up on
    // within a second or two, and one that is ending within a few seconds.
    Claim ClaimFolder(int patienceMs);
    // After First: whether the lock file could be written (a full disk, a
    // read-only folder).
    bool LockWritten() const { return m_lockWritten; }
    // After OtherMachine: the name of the machine the lock names.
    QString OtherHost() const { return m_otherHost; }

    // The run is over: later starts are told that this program is ending,
    // not handed over to it, until the process has gone.
    void AnswerEnding();
    // Removes the lock file when it is still this program's (another
    // machine may have written over it meanwhile). The process ends without
    // running destructors, so every end calls this first.
    void RemoveLockFile();

    // The claim follows the path the program writes to. From any thread,
    // before a save: true when the folder at the path is the one this
    // program holds. When it is another (the folder was moved, deleted or
    // replaced), that folder is claimed now if no program holds it (made
    // when missing; the old claim and its lock file go, and later starts
    // find this program under the new folder's name) and the answer is
    // true; when another program holds it, nothing is claimed and the
    // answer is false: nothing may be written there. Nor is it claimed
    // when `mayTake` says no (it is asked with the folder at the path
    // locked). True too before any claim.
    bool FollowFolder(const std::function<bool()>& mayTake = {});

    // Test hook: stands in for flock(2) on the folder's descriptor (returns
    // 0, or -1 with errno set), as a file system without it would answer;
    // an empty hook is the real call again.
    static void SetFlockHook(std::function<int(int fd)> hook);

    // The socket's name in the abstract namespace.
    QString SocketName() const;
    QString LockFileName() const;

Q_SIGNALS:
    // A later start asked for this program's window.
    void forwardRequested();

private:
    enum class Reply { Answered, Ending, Stopped, Silent, Nobody };
    Reply Ask(const QDeadlineTimer& deadline);
    bool TakeFolder();
    bool Listen();
    void Answer(QLocalSocket* socket);
    QString LockHostElsewhere() const;
    void WriteLock();
    void Release();
    void RemoveLockFileAt(int folderFd);
    void RecordClaimed();
    void ListenAgain();

    QString m_folder;
    QString m_socketName;
    int m_folderFd = -1;
    bool m_flocked = false;
    bool m_ending = false;
    bool m_lockWritten = false;
    QString m_otherHost;
    QLocalServer* m_server = nullptr;
    // The folder claimed, by device and inode; guarded by m_claimLock with
    // the descriptor and the socket's name, as the save thread follows it.
    mutable std::mutex m_claimLock;
    bool m_claimed = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};
