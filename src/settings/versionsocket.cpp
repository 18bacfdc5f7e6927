#include "settings/versionsocket.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <utility>

namespace {
// Error codes of our own, beside QNetworkReply's.
constexpr int kTimedOut = -1;
constexpr int kTooLong = -2;

// An error page arrives as an error of its status; it is still an answer.
// Every other error means the answer did not arrive whole: a connection
// closed before the declared length, a reset, a protocol failure.
bool IsStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}
} // namespace

VersionSocket::VersionSocket(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { Fail(kTimedOut); });
}

VersionSocket::~VersionSocket() { Drop(); }

void VersionSocket::Get(const QUrl& url)
{
    Drop();
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "en");
    m_body.clear();
    m_reply = m_manager->get(request);
    // Without a bound the network thread keeps reading an endless chunked
    // body into the reply faster than readyRead reaches us, and readyRead
    // waits until it catches up, which it never does. With it, the reply
    // stops reading from the socket just past the cap, and the cap is seen.
    m_reply->setReadBufferSize(kMaxBody + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionSocket::OnReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &VersionSocket::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VersionSocket::OnFinished);
    m_deadline->start(m_timeoutMs);
}

void VersionSocket::Drop()
{
    m_deadline->stop();
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    // A finished check keeps no connection open for a next one.
    m_manager->clearConnectionCache();
}

void VersionSocket::Fail(int code)
{
    Drop();
    m_body = QByteArray();
    Q_EMIT Error(code);
}

void VersionSocket::OnReadyRead()
{
    if (!m_reply)
        return;
    m_body += m_reply->read(kMaxBody + 1 - m_body.size());
    if (m_body.size() > kMaxBody)
        Fail(kTooLong);
}

void VersionSocket::OnFinished()
{
    QNetworkReply* reply = m_reply;
    OnReadyRead();
    if (!m_reply)
        return;  // too long: already reported
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && !IsStatusError(error))) {
        Fail(error);
        return;
    }
    const QUrl url = reply->url();
    const QByteArray body = std::exchange(m_body, QByteArray());
    Drop();
    Q_EMIT PageReceived(url, status.toInt(), body);
}
