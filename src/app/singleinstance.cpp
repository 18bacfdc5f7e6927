#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {
const char kLockName[] = "Varolune.lock";
const QByteArray kForward = "forward\n";
const QByteArray kAnswered = "ok\n";
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequest = 64;
// How often a later start looks again for a program that is still starting
// (locked, not yet listening) or ending (listening no more, not yet gone).
constexpr int kRetryMs = 50;
constexpr int kConnectMs = 1000;

int Remaining(const QDeadlineTimer& deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}
} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_lock(QDir(folder).filePath(QString::fromLatin1(kLockName)))
{
    QDir().mkpath(folder);
    // A lock of a living program is never stale, however old: only its
    // process's end makes it so.
    m_lock.setStaleLockTime(0);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray key = QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(),
                                                    QCryptographicHash::Sha1).toHex().left(16);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    m_socketName = runtime + QStringLiteral("/varolune-") + QString::fromLatin1(key);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockFileName() const { return QDir(m_folder).filePath(QString::fromLatin1(kLockName)); }

SingleInstance::Claim SingleInstance::ClaimFolder(int patienceMs)
{
    const QDeadlineTimer deadline(patienceMs);
    for (;;) {
        // A stale lock is taken over here.
        if (m_lock.tryLock(0)) {
            Listen();
            return Claim::First;
        }
        const Delivery delivery = HandOver(deadline);
        if (delivery == Delivery::Answered)
            return Claim::HandedOver;
        if (delivery == Delivery::Waiting) {
            // Still no answer at the end of the patience: the program is
            // busy (a long start) and reads the request once its loop runs.
            return Claim::HandedOver;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            // No lock can be made in this folder (it is read-only or no
            // folder); start-up finds out what else fails there.
            Listen();
            return Claim::First;
        }
        if (deadline.hasExpired())
            return Claim::Unreachable;
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::Delivery SingleInstance::HandOver(const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(kConnectMs))
        return Delivery::Failed;
    socket.write(kForward);
    if (!socket.waitForBytesWritten(kConnectMs))
        return Delivery::Failed;
    // The request is in the program's socket now. It answers once its event
    // loop runs, which may be after a long start.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
           && !deadline.hasExpired())
        socket.waitForReadyRead(Remaining(deadline));
    if (socket.canReadLine())
        return socket.readLine(kMaxRequest) == kAnswered ? Delivery::Answered : Delivery::Failed;
    // Closed unanswered: the program died, or is ending and no longer
    // answers. Either way its lock goes soon.
    return socket.state() == QLocalSocket::ConnectedState ? Delivery::Waiting : Delivery::Failed;
}

void SingleInstance::Listen()
{
    if (m_server)
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever made a socket of that name before held the lock, and is gone.
    QLocalServer::removeServer(m_socketName);
    if (!m_server->listen(m_socketName)) {
        qWarning().noquote() << "Later starts cannot reach this program:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
            Answer(socket);
        }
    });
}

void SingleInstance::StopAnswering()
{
    if (m_server)
        m_server->close();
}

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
        socket->write(kAnswered);
        socket->flush();
    }
    socket->disconnectFromServer();
    if (forward)
        Q_EMIT forwardRequested();
}
