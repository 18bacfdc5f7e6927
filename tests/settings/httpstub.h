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
    QList<QByteArray> requests; // each request's head, up to the empty line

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
            connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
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
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n"
                           "Content-Type: text/plain\r\nConnection: close\r\n"
                           "Content-Length: "
                           + QByteArray::number(declaredLength < 0 ? body.size() : declaredLength)
                           + "\r\n\r\n";
        socket->write(reply);
        socket->write(body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
};
