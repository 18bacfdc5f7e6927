#pragma once
// A server on 127.0.0.1 on a thread of its own, as a real server is another
// process: it answers 200 with a chunked body, the given text and then 64 KB
// chunks for ever, as fast as the client takes them, until the client
// closes the connection.
#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class EndlessChunks {
public:
    explicit EndlessChunks(const QByteArray& first)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&at), len);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &len);
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this, first] { Serve(first); });
    }
    ~EndlessChunks()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (const int fd = m_client; fd >= 0)
            ::shutdown(fd, SHUT_RDWR);  // a client that never closed
        ::close(m_listen);
        m_thread.join();
    }

    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/varolune/downloads/version.txt").arg(m_port)); }
    // The client has closed the connection: a write failed.
    bool Closed() const { return m_closed; }
    qint64 Sent() const { return m_sent; }

private:
    bool Send(int fd, const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    void Serve(const QByteArray& first)
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        m_client = fd;
        char head[4096];
        (void)::recv(fd, head, sizeof head, 0);
        const QByteArray chunk(64 * 1024, '4');
        const QByteArray framed = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        bool open = Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 + QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n");
        while (open && (open = Send(fd, framed)))
            m_sent += chunk.size();
        m_closed = true;
        m_client = -1;
        ::close(fd);
    }

    int m_listen = -1;
    std::atomic<int> m_client{-1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_closed{false};
    std::atomic<qint64> m_sent{0};
};
