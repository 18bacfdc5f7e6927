#pragma once
// The picture file as the program opened it, for the readers in the decoder
// process: read at our own position with pread, so the descriptor's shared
// offset is never moved, and never mapped. The descriptor stays the caller's.
#include <QByteArray>
#include <QIODevice>

class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd);
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Pread(char* to, qint64 n, qint64 at) const;

    static constexpr qint64 kPiece = 256 * 1024;
    static constexpr qint64 kLargestRead = qint64(1) << 20;
    int m_fd;
    qint64 m_size = 0;
    QByteArray m_piece;
    qint64 m_start = 0;
};
