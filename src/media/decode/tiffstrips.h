#pragma once
// The codings of a TIFF's strips, each decoded a row at a time as the strip
// streams from the file: a strip holds a piece of its coded bytes and the
// coding's fixed state (an LZW table, zlib's window), never the strip
// decoded. Any doubt about the data (a code no encoder writes, a run over a
// row's end, data that ends before the strip's rows) is a refusal, and the
// caller leaves the file to the decoder process. Runs on any thread.
#include <QFile>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace RowReader::TiffStrips {

enum class Coding { None, Lzw, PackBits, Deflate };

// Bytes past a row's end that a row's decoding may write over.
constexpr int kRowSlack = 8;

// The coded bytes of one strip, from where it starts in the file up to its
// byte count, a piece at a time.
class StripBytes {
public:
    explicit StripBytes(QFile& file);
    void Start(qint64 offset, qint64 count);
    // The next byte; -1 once the strip's bytes are spent or unreadable.
    int Next()
    {
        if (m_at == m_have && !Fill())
            return -1;
        return m_buffer[size_t(m_at++)];
    }
    // The next piece of bytes (at most `most`); empty at the end.
    const uchar* Piece(int most, int& got);
    // Exactly `n` bytes; false when the strip ends first.
    bool Take(uchar* into, int n);

private:
    bool Fill();

    QFile& m_file;
    std::vector<uchar> m_buffer;
    qint64 m_next = 0;  // the file offset of the bytes after the buffer
    qint64 m_left = 0;  // bytes of the strip not yet in the buffer
    int m_at = 0;
    int m_have = 0;
};

// One coding's rows of a strip, carrying its state from row to row.
class StripRows {
public:
    StripRows(QFile& file, Coding coding);
    ~StripRows();
    StripRows(const StripRows&) = delete;
    StripRows& operator=(const StripRows&) = delete;
    // Starts the strip of `count` bytes at `offset`; false when its coding
    // is of a form read elsewhere.
    bool Start(qint64 offset, qint64 count);
    // The next `n` bytes of decoded samples; false when the data cannot
    // give them. The kRowSlack bytes after them may be written over.
    bool Row(uchar* into, int n);

private:
    bool LzwRow(uchar* into, int n);
    bool PackBitsRow(uchar* into, int n);
    bool DeflateRow(uchar* into, int n);

    Coding m_coding;
    StripBytes m_bytes;
    struct Lzw;
    std::unique_ptr<Lzw> m_lzw;
    struct Inflate;
    std::unique_ptr<Inflate> m_inflate;
};

} // namespace RowReader::TiffStrips
