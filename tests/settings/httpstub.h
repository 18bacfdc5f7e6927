#pragma once
// A small HTTP server on 127.0.0.1 for the update check: it records each
// request's head and answers with a status and a body, or never answers.
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class HttpStub : public QObject {
    Q_OBJECT
public:
    int status = 200;
    QByteArray body;
    bool silent = false;        // accept, read, never answer
    qint64 declaredLength = -1; // Content-Length sent; -1: the body's own
    bool chunkedForever = false; // 200, chunked: the body, then 64 KB chunks without end
    QList<QByteArray> requests; // each request's head, up to the empty line
    int closed = 0;             // connections the client has closed
    qint64 sent = 0;            // body bytes written in chunked mode

    HttpStub()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::Accept);
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl Url(const QString& path = QStringLiteral("/varolune/downloads/version.txt")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void Accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            auto* head = new QByteArray;
            connect(socket, &QTcpSocket::disconnected, socket, [this, socket, head] {
                ++closed;
                delete head;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                *head += socket->readAll();
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                requests << head->left(end + 4);
                head->clear();
                if (!silent)
                    Answer(socket);
            });
        }
    }

    void Answer(QTcpSocket* socket)
    {
        if (chunkedForever) {
            AnswerChunked(socket);
            return;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n"
                           "Content-Type: text/plain\r\nConnection: close\r\n"
                           "Content-Length: "
                           + QByteArray::number(declaredLength < 0 ? body.size() : declaredLength)
                           + "\r\n\r\n";
        socket->write(reply);
        socket->write(body);
        socket->disconnectFromHost();
    }

    // Writes a chunk whenever the socket's queue runs low, so the server
    // itself holds little while the client may take as much as it reads.
    void AnswerChunked(QTcpSocket* socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
        socket->write(QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n");
        auto more = [this, socket] {
            const QByteArray chunk(64 * 1024, '4');
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                sent += chunk.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
};
