#pragma once
// The update window's HTTP client: one GET of the version file at a time,
// bounded in time and size. A new request drops the one under way; a
// destroyed client reports nothing more.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class VersionSocket : public QObject {
    Q_OBJECT
public:
    // Every wait ends within this time, a server that never answers included.
    static constexpr int kTimeoutMs = 10000;
    // A version text is a few bytes; anything longer is no version file.
    static constexpr qint64 kMaxBody = 64 * 1024;

    explicit VersionSocket(QObject* parent = nullptr);
    ~VersionSocket() override;

    void Get(const QUrl& url);
    void SetTimeout(int ms) { m_timeoutMs = ms; }

Q_SIGNALS:
    // An answer arrived, whatever its status.
    void PageReceived(const QUrl& url, int status, const QByteArray& body);
    // No answer: unreachable, broken, timed out or too long.
    void Error(int code);

private:
    void Drop();
    void OnReadyRead();
    void OnFinished();
    void Fail(int code);

    QNetworkAccessManager* m_manager;
    QTimer* m_deadline;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    int m_timeoutMs = kTimeoutMs;
};
