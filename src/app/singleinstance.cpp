#include "app/singleinstance.h"

#include "platform/userfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kLockName[] = "Varolune.lock";
const QByteArray kForward = "forward\n";
const QByteArray kAnswered = "ok\n";
const QByteArray kEnding = "ending\n";
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequest = 64;
// A lock is four short lines; anything past this is not one.
constexpr qint64 kMaxLockBytes = 4096;
// How often a later start looks again for a program that is still starting
// (holding the folder, not yet listening) or ending.
constexpr int kRetryMs = 50;
constexpr int kConnectMs = 1000;
// How often a start waiting for an answer looks whether the program it
// asked is stopped, and how long a stop may last before it is given up on
// (a debugger's step or a terminal's Ctrl+Z followed by fg are short).
constexpr int kPollMs = 100;
constexpr int kStoppedGraceMs = 1000;
// A program answers "ending" for its last moments after its loop, or for as
// long as it waits for a save that hangs. A start waits out the former.
constexpr int kEndingPatienceMs = 3000;
// A program holds the folder but no socket of it answers: one that starts
// listens right after it takes the folder, and one that ends keeps
// listening until it has gone, so after this long it cannot be reached.
constexpr int kUnreachableGraceMs = 2000;

std::function<int(int)>& FlockHook()
{
    static std::function<int(int)> hook;
    return hook;
}

int Remaining(const QDeadlineTimer& deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

std::optional<ucred> PeerOf(qintptr fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer;
}

// Stopped by a signal (SIGSTOP, Ctrl+Z) or held by a debugger: such a
// program answers nobody until it is let go, however long that is.
bool IsStopped(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(1024);
    // The state follows the command's name, which may itself hold ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state == 'T' || state == 't';
}

// Every start on this machine names the folder alike, whatever its
// environment, its path to the folder (a link, a bind mount) or its runtime
// folder; the user's id keeps other users' names apart. Starts with a
// slash, so that Qt takes it as the whole name.
QString SocketNameFor(const QString& key)
{
    return QStringLiteral("/varolune/%1/%2").arg(::getuid()).arg(key);
}

QString KeyOf(const struct stat& st)
{
    return QStringLiteral("%1-%2").arg(quint64(st.st_dev), 0, 16).arg(quint64(st.st_ino), 0, 16);
}

QByteArray LockContents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n'
        + QSysInfo::machineUniqueId() + '\n';
}
} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
    QDir().mkpath(folder);
    struct stat st {};
    const QString key = ::stat(QFile::encodeName(folder).constData(), &st) == 0
        ? KeyOf(st)
        : QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    m_socketName = SocketNameFor(key);
}

SingleInstance::~SingleInstance()
{
    RemoveLockFile();
    Release();
}

QString SingleInstance::SocketName() const
{
    std::lock_guard<std::mutex> hold(m_claimLock);
    return m_socketName;
}

void SingleInstance::RemoveLockFile()
{
    std::lock_guard<std::mutex> hold(m_claimLock);
    if (!m_lockWritten)
        return;
    m_lockWritten = false;
    if (m_folderFd >= 0) {
        RemoveLockFileAt(m_folderFd);
    } else if (UserFile::ReadAll(LockFileName(), kMaxLockBytes) == LockContents()) {
        QFile::remove(LockFileName());
    }
}

// In the folder claimed, wherever it is now: it may have been moved.
void SingleInstance::RemoveLockFileAt(int folderFd)
{
    const int fd = ::openat(folderFd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    QByteArray bytes(kMaxLockBytes, Qt::Uninitialized);
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    // A lock that another machine has written over meanwhile is its own.
    if (n >= 0 && bytes.left(n) == LockContents())
        ::unlinkat(folderFd, kLockName, 0);
}

void SingleInstance::RecordClaimed()
{
    std::lock_guard<std::mutex> hold(m_claimLock);
    struct stat st {};
    const bool known = m_folderFd >= 0 ? ::fstat(m_folderFd, &st) == 0
                                       : ::stat(QFile::encodeName(m_folder).constData(), &st) == 0;
    m_claimed = known;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
}

bool SingleInstance::FollowFolder(const std::function<bool()>& mayTake)
{
    {
        std::lock_guard<std::mutex> hold(m_claimLock);
        if (!m_claimed)
            return true;
        const QByteArray path = QFile::encodeName(m_folder);
        struct stat st {};
        const bool there = ::stat(path.constData(), &st) == 0;
        if (there && S_ISDIR(st.st_mode) && st.st_dev == m_dev && st.st_ino == m_ino)
            return true;
        // Moved, deleted or replaced: the folder at the path now is claimed
        // as a start claims it, or not written to at all.
        if (!there)
            QDir().mkpath(m_folder);
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const std::function<int(int)>& hook = FlockHook();
        struct stat claimed {};
        if ((hook ? hook(fd) : ::flock(fd, LOCK_EX | LOCK_NB)) != 0 || ::fstat(fd, &claimed) != 0
            || !LockHostElsewhere().isEmpty() || (mayTake && !mayTake())) {
            ::close(fd);
            return false;
        }
        if (m_folderFd >= 0) {
            if (m_lockWritten)
                RemoveLockFileAt(m_folderFd);
            ::close(m_folderFd);
        }
        m_folderFd = fd;
        m_flocked = true;
        m_dev = claimed.st_dev;
        m_ino = claimed.st_ino;
        m_socketName = SocketNameFor(KeyOf(claimed));
        WriteLock();
    }
    // Later starts look for this program under the new folder's name; the
    // socket is the window's thread's.
    if (QThread::currentThread() == thread())
        ListenAgain();
    else
        QMetaObject::invokeMethod(this, [this] { ListenAgain(); }, Qt::QueuedConnection);
    return true;
}

void SingleInstance::ListenAgain()
{
    if (m_server)
        m_server->close();
    if (!Listen())
        qWarning().noquote() << "Later starts cannot reach this program:" << m_server->errorString();
}

QString SingleInstance::LockFileName() const { return QDir(m_folder).filePath(QString::fromLatin1(kLockName)); }

SingleInstance::Claim SingleInstance::ClaimFolder(int patienceMs)
{
    const QDeadlineTimer deadline(patienceMs);
    QDeadlineTimer ending(QDeadlineTimer::Forever);
    QDeadlineTimer unreachable(QDeadlineTimer::Forever);
    for (;;) {
        switch (Ask(deadline)) {
        case Reply::Answered:
            return Claim::HandedOver;
        case Reply::Stopped:
        case Reply::Silent:
            return Claim::NotAnswering;
        case Reply::Ending:
            if (ending.isForever())
                ending.setRemainingTime(kEndingPatienceMs);
            if (ending.hasExpired())
                return Claim::Ending;
            break;
        case Reply::Nobody:
            if (TakeFolder()) {
                m_otherHost = LockHostElsewhere();
                if (!m_otherHost.isEmpty()) {
                    Release();
                    return Claim::OtherMachine;
                }
                if (m_flocked && !Listen()) {
                    // Somebody else holds the name: this program runs the
                    // folder all the same, but later starts cannot reach it.
                    qWarning().noquote() << "Later starts cannot reach this program:"
                                         << m_server->errorString();
                }
                {
                    std::lock_guard<std::mutex> hold(m_claimLock);
                    WriteLock();
                }
                RecordClaimed();
                return Claim::First;
            }
            // Held, and nobody answered.
            if (unreachable.isForever())
                unreachable.setRemainingTime(kUnreachableGraceMs);
            if (unreachable.hasExpired())
                return Claim::Unreachable;
            break;
        }
        if (deadline.hasExpired())
            return ending.isForever() ? Claim::NotAnswering : Claim::Ending;
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::Reply SingleInstance::Ask(const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(SocketName());
    if (!socket.waitForConnected(kConnectMs))
        return Reply::Nobody;
    // Any user may bind a name in the abstract namespace: a program of
    // another user is never told anything nor believed.
    const std::optional<ucred> peer = PeerOf(socket.socketDescriptor());
    if (!peer || peer->uid != ::getuid())
        return Reply::Nobody;
    socket.write(kForward);
    if (!socket.waitForBytesWritten(kConnectMs))
        return Reply::Nobody;
    // The request is in the program's socket now. It answers once its event
    // loop runs, which may be after a long start.
    QDeadlineTimer stopped(QDeadlineTimer::Forever);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
           && !deadline.hasExpired()) {
        socket.waitForReadyRead(qMin(kPollMs, Remaining(deadline)));
        if (socket.canReadLine())
            break;
        if (!IsStopped(peer->pid))
            stopped = QDeadlineTimer(QDeadlineTimer::Forever);
        else if (stopped.isForever())
            stopped.setRemainingTime(kStoppedGraceMs);
        else if (stopped.hasExpired())
            return Reply::Stopped;
    }
    if (socket.canReadLine()) {
        const QByteArray reply = socket.readLine(kMaxRequest);
        if (reply == kAnswered)
            return Reply::Answered;
        if (reply == kEnding)
            return Reply::Ending;
        return Reply::Nobody;
    }
    // Closed unanswered: the program died, or is going.
    return socket.state() == QLocalSocket::ConnectedState ? Reply::Silent : Reply::Nobody;
}

bool SingleInstance::TakeFolder()
{
    if (m_folderFd < 0)
        m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd >= 0) {
        const std::function<int(int)>& hook = FlockHook();
        if ((hook ? hook(m_folderFd) : ::flock(m_folderFd, LOCK_EX | LOCK_NB)) == 0) {
            m_flocked = true;
            return true;
        }
        if (errno == EWOULDBLOCK || errno == EINTR)
            return false;
    }
    // No flock here (a file system without it, no folder): the name, bound
    // only while its program lives, is the claim alone.
    if (Listen())
        return true;
    return m_server->serverError() != QAbstractSocket::AddressInUseError;
}

bool SingleInstance::Listen()
{
    if (m_server && m_server->isListening())
        return true;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                const std::optional<ucred> peer = PeerOf(socket->socketDescriptor());
                if (!peer || peer->uid != ::getuid()) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
                Answer(socket);
            }
        });
    }
    return m_server->listen(SocketName());
}

void SingleInstance::SetFlockHook(std::function<int(int fd)> hook) { FlockHook() = std::move(hook); }

void SingleInstance::AnswerEnding() { m_ending = true; }

void SingleInstance::Answer(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(kMaxRequest);
    const bool forward = request == kForward;
    if (forward) {
        socket->write(m_ending ? kEnding : kAnswered);
        socket->flush();
    }
    socket->disconnectFromServer();
    if (forward && !m_ending)
        Q_EMIT forwardRequested();
}

QString SingleInstance::LockHostElsewhere() const
{
    // pid, program, host name, machine id: what Qt's lock files hold too.
    // A FIFO, a device or a file too large to be a lock is no lock either.
    const std::optional<QByteArray> bytes = UserFile::ReadAll(LockFileName(), kMaxLockBytes);
    if (!bytes)
        return QString();
    const QList<QByteArray> lines = bytes->split('\n');
    if (lines.size() < 3)
        return QString();
    bool isPid = false;
    const qint64 pid = lines.at(0).trimmed().toLongLong(&isPid);
    const QString host = QString::fromUtf8(lines.at(2).trimmed());
    if (!isPid || pid <= 0 || host.isEmpty() || host == QSysInfo::machineHostName())
        return QString();
    // This machine under an older name.
    const QByteArray machine = lines.size() > 3 ? lines.at(3).trimmed() : QByteArray();
    if (!machine.isEmpty() && machine == QSysInfo::machineUniqueId())
        return QString();
    return host;
}

void SingleInstance::WriteLock()
{
    // Written beside and renamed into place: a power cut leaves the old
    // lock or the new one, and whatever stood there (a FIFO, garbage) goes.
    const QByteArray contents = LockContents();
    const QByteArray path = QFile::encodeName(LockFileName());
    const QByteArray temporary = path + '.' + QByteArray::number(QCoreApplication::applicationPid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    const bool closed = ::close(fd) == 0;
    m_lockWritten = written && closed && ::rename(temporary.constData(), path.constData()) == 0;
    if (!m_lockWritten)
        ::unlink(temporary.constData());
}

void SingleInstance::Release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd); // lets go of the flock
        m_folderFd = -1;
    }
    m_flocked = false;
}
