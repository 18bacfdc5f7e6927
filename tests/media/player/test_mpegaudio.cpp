// Lengths counted from MPEG audio and ADTS AAC frames made as bytes: tags in
// front (large ones, with a footer, two of them, padding after them), a tag
// inside the stream, a cancelled count, and recognising the streams.
#include "testutils/testmain.h"

#include "media/player/mpegaudio.h"
#include "playerfixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// MPEG-1 Layer III at 44.1 kHz, 1152 samples a frame: 128 kbit/s gives 417
// bytes, 64 kbit/s 208, 320 kbit/s 1044.
QByteArray Mp3Frame(int rateIndex)
{
    static const int bytes[16] = {0, 104, 130, 156, 182, 208, 261, 313, 365, 417, 522, 626, 731, 835, 1044, 0};
    QByteArray f(bytes[rateIndex], '\0');
    f[0] = char(0xff);
    f[1] = char(0xfb);
    f[2] = char(rateIndex << 4);
    return f;
}

// Variable bit rate: small and large frames in turn, no length header.
QByteArray Mp3Frames(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += Mp3Frame(i % 3 == 0 ? 5 : 9);
    return out;
}

// Every bit rate from the lowest to the highest in turn: the sizes of the
// smallest and the largest frames alone cannot tell a count from its half
// or its double.
QByteArray WideVbrFrames(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += Mp3Frame(1 + i % 14);
    return out;
}

// ADTS AAC-LC, 44.1 kHz stereo, one block of 1024 samples a frame.
QByteArray AdtsFrame(int bytes)
{
    QByteArray f(bytes, '\0');
    const char head[7] = {char(0xff), char(0xf1), char(0x50), char(0x80 | (bytes >> 11)),
                          char((bytes >> 3) & 0xff), char(((bytes & 7) << 5) | 0x1f), char(0xfc)};
    f.replace(0, 7, QByteArray(head, 7));
    return f;
}

QByteArray AdtsFrames(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += AdtsFrame(200 + (i * 37) % 500);
    return out;
}

// An ID3v2 tag whose body is `body` (a cover picture, say), with a footer
// when `footer`.
QByteArray Tag(const QByteArray& body, bool footer = false)
{
    const int n = int(body.size());
    const char size[4] = {char((n >> 21) & 0x7f), char((n >> 14) & 0x7f), char((n >> 7) & 0x7f), char(n & 0x7f)};
    QByteArray head = QByteArray("ID3\x04\x00", 5) + char(footer ? 0x10 : 0) + QByteArray(size, 4);
    QByteArray tag = head + body;
    if (footer)
        tag += "3DI" + head.mid(3);
    return tag;
}

// A cover picture made of what looks like frames of the stream (at
// another bit rate): counted, it would add to the length.
QByteArray Cover(qint64 bytes)
{
    QByteArray cover;
    while (cover.size() < bytes)
        cover += Mp3Frame(14);
    return cover.left(bytes);
}

// One Layer III frame at bit-rate index 9: MPEG-1 (1152 samples) at 44.1,
// 48 or 32 kHz by `rateBits`, or MPEG-2 (576 samples) at half that rate.
QByteArray L3Frame(bool mpeg1, int rateBits)
{
    const int rate = (rateBits == 0 ? 44100 : rateBits == 1 ? 48000 : 32000) >> (mpeg1 ? 0 : 1);
    const int kbps = mpeg1 ? 128 : 80;
    QByteArray f((mpeg1 ? 1152 : 576) / 8 * kbps * 1000 / rate, '\0');
    f[0] = char(0xff);
    f[1] = char(mpeg1 ? 0xfb : 0xf3);
    f[2] = char(9 << 4 | rateBits << 2);
    return f;
}

QByteArray L3Frames(int count, bool mpeg1, int rateBits)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += L3Frame(mpeg1, rateBits);
    return out;
}

void PutWord(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// An encoder's Info frame (MPEG-1 stereo at 44.1 kHz) in front of `frames`
// frames of `streamBytes` bytes, its own frame included.
QByteArray InfoFrame(quint32 frames, quint32 streamBytes)
{
    QByteArray f = L3Frame(true, 0);
    f.replace(36, 4, "Info");
    PutWord(f, 40, 3);  // the frame and byte counts follow
    PutWord(f, 44, frames);
    PutWord(f, 48, streamBytes);
    return f;
}

// Info frame and frames, as an encoder writes a whole file.
QByteArray EncodedPart(int frames)
{
    const QByteArray body = L3Frames(frames, true, 0);
    return InfoFrame(quint32(frames), quint32(body.size() + L3Frame(true, 0).size())) + body;
}

// `body` behind an Info frame that says `frames` frames and `bodyBytes`
// bytes of them, right or wrong.
QByteArray Headed(const QByteArray& body, qint64 frames, qint64 bodyBytes)
{
    return InfoFrame(quint32(frames), quint32(bodyBytes + L3Frame(true, 0).size())) + body;
}

// Free format: bit-rate index 0, every frame `base` bytes, one more with
// the padding bit (every third here).
QByteArray FreeFrames(int count, int base)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const bool padded = i % 3 == 2;
        QByteArray f(base + (padded ? 1 : 0), '\0');
        f[0] = char(0xff);
        f[1] = char(0xfb);
        f[2] = char(padded ? 0x02 : 0x00);
        f[3] = char(0x44);
        out += f;
    }
    return out;
}

// A file of `size` bytes made on the fly, no disk used: an ID3v2 header at
// every `spacing` bytes whose tag reaches the next one (or an empty tag,
// zeros after it, when `empty`), zeros elsewhere. Once `cancelAfter` bytes
// were read it sets `cancel`, as a user leaving the file would, and notes
// the thread's CPU time then.
class TagChain : public QIODevice {
public:
    TagChain(qint64 size, qint64 spacing, bool empty, qint64 cancelAfter, std::atomic<bool>* cancel)
        : m_size(size), m_spacing(spacing), m_empty(empty), m_cancelAfter(cancelAfter), m_cancel(cancel)
    {
        const qint64 body = empty ? 0 : spacing - 10;
        m_header = QByteArray("ID3\x04\x00\x00", 6);
        for (int shift : {21, 14, 7, 0})
            m_header += char((body >> shift) & 0x7f);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    double cancelledAtCpu = -1;

protected:
    qint64 readData(char* data, qint64 n) override
    {
        const qint64 at = pos();
        n = qMax<qint64>(0, qMin(n, m_size - at));
        memset(data, 0, size_t(n));
        for (qint64 tag = at / m_spacing * m_spacing; tag < at + n; tag += m_spacing)
            for (int i = 0; i < 10; ++i)
                if (tag + i >= at && tag + i < at + n)
                    data[tag + i - at] = m_header[i];
        m_read += n;
        if (m_read >= m_cancelAfter && !m_cancel->exchange(true))
            cancelledAtCpu = ThreadCpuSeconds();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

public:
    static double ThreadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }

private:
    qint64 m_size, m_spacing;
    bool m_empty;
    qint64 m_cancelAfter;
    std::atomic<bool>* m_cancel;
    qint64 m_read = 0;
    QByteArray m_header;
};

// Reads like a file and keeps the count of the bytes read.
class ReadCountingBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 n) override
    {
        const qint64 got = QBuffer::readData(data, n);
        bytesRead += qMax<qint64>(0, got);
        return got;
    }
};

constexpr double kMp3Frame = 1152.0 / 44100;
constexpr double kAdtsFrame = 1024.0 / 44100;

} // namespace

class TestMpegAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lengthCountsTheFramesOnly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("adts");
        QTest::addColumn<double>("seconds");
        const QByteArray frames = Mp3Frames(300);
        const double mp3 = 300 * kMp3Frame;
        const QByteArray big = Tag(Cover(4300 * 1000));
        QTest::newRow("plain") << frames << false << mp3;
        QTest::newRow("4.3 MB cover in the tag") << big + frames << false << mp3;
        const QByteArray footed = Tag(Cover(100000), true);
        QTest::newRow("tag with a footer") << footed + frames << false << mp3;
        QTest::newRow("padding after the tag") << footed + QByteArray(200000, '\0') + frames << false << mp3;
        const QByteArray two = Tag(Cover(3000)) + Tag(Cover(1500000));
        QTest::newRow("two tags in front") << two + frames << false << mp3;
        QTest::newRow("a tag inside the stream")
            << frames + Tag(Cover(2000000)) + frames << false << 2 * mp3;
        QTest::newRow("a tag at the end, with a footer")
            << frames + Tag(Cover(50000), true) << false << mp3;
        // Five minutes whose padding after the tag ends just before a
        // boundary of the reads: the first frames then lie in two pieces.
        const QByteArray fiveMinutes = Mp3Frames(11485);
        for (qint64 boundary : {qint64(4096), qint64(1) << 20}) {
            for (int before : {100, 108, 1000}) {
                const QByteArray tag = Tag(Cover(3000));
                QTest::addRow("padding ends %d bytes before %lld", before, boundary)
                    << tag + QByteArray(int(boundary - before - tag.size()), '\0') + fiveMinutes << false
                    << 11485 * kMp3Frame;
            }
        }
        QTest::newRow("free format") << FreeFrames(300, 400) << false << mp3;
        QTest::newRow("free format after a tag, at its end")
            << Tag(Cover(3000)) + FreeFrames(300, 1300) + Tag(Cover(500), true) << false << mp3;
        // Parts of one shape joined end to end, each with a size of its own.
        QTest::newRow("free-format parts of one shape joined")
            << FreeFrames(225, 400) + FreeFrames(75, 600) << false << mp3;
        QTest::newRow("free-format parts joined, the larger first")
            << FreeFrames(100, 1300) + FreeFrames(100, 400) + FreeFrames(100, 900) << false << mp3;
        const QByteArray aac = AdtsFrames(1700);
        QTest::newRow("ADTS") << aac << true << 1700 * kAdtsFrame;
        QTest::newRow("ADTS after a large tag") << big + aac << true << 1700 * kAdtsFrame;
    }
    void lengthCountsTheFramesOnly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, adts);
        QFETCH(double, seconds);
        QBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const double counted = adts ? MpegAudio::AdtsLength(file) : MpegAudio::Length(file);
        QVERIFY2(qAbs(counted - seconds) < 0.001, qPrintable(QStringLiteral("%1 s, not %2").arg(counted).arg(seconds)));
        QCOMPARE(MpegAudio::Sniff(file), !adts);
        QCOMPARE(MpegAudio::SniffAdts(file), adts);
    }

    // The stretch the player reads: past every tag in front and the padding
    // after them, up to an ID3v1 tag at the end (whose text may hold what
    // looks like a frame header).
    void soundStretchLiesBetweenTheTags_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<qint64>("skippedAtEnd");
        QByteArray v1 = "TAG" + QByteArray(125, ' ');
        v1.replace(3, 4, QByteArray("\xff\xfb\x90\x00", 4));
        const QByteArray footed = Tag(Cover(100000), true);
        QTest::newRow("no tags") << QByteArray() << QByteArray() << qint64(0);
        QTest::newRow("large tag in front") << Tag(Cover(4300 * 1000)) << QByteArray() << qint64(0);
        QTest::newRow("tag with a footer, padding")
            << footed + QByteArray(200000, '\0') << QByteArray() << qint64(0);
        QTest::newRow("two tags in front") << Tag(Cover(3000)) + Tag(Cover(1500)) << QByteArray() << qint64(0);
        QTest::newRow("ID3v1 at the end") << Tag(Cover(3000)) << v1 << qint64(128);
        QTest::newRow("ID3v2 at the end stays") << QByteArray() << Tag(Cover(500), true) << qint64(0);
        const QByteArray ape = PlayerFixtures::ApeTag(Cover(3000), false);
        QTest::newRow("APE tag at the end") << QByteArray() << ape << qint64(ape.size());
        const QByteArray headed = PlayerFixtures::ApeTag(Cover(3000), true);
        QTest::newRow("APE tag with a header, then ID3v1")
            << Tag(Cover(3000)) << headed + v1 << qint64(headed.size() + 128);
    }
    void soundStretchLiesBetweenTheTags()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(qint64, skippedAtEnd);
        const QByteArray frames = Mp3Frames(50);
        QByteArray bytes = head + frames + tail;
        QBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const MpegAudio::Stretch sound = MpegAudio::SoundStretch(file);
        QCOMPARE(sound.start, qint64(head.size()));
        QCOMPARE(sound.end, qint64(bytes.size()) - skippedAtEnd);
    }

    // Files joined end to end (with `cat`): every part counts, whatever its
    // sample rate and version and whether it has a length header; a header
    // is believed only as far as the file agrees with it.
    void lengthOfJoinedFilesAndLengthHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("readsAll");
        const double mp3 = kMp3Frame, at48 = 1152.0 / 48000, mpeg2 = 576.0 / 22050;
        QTest::newRow("two parts with Info frames joined")
            << EncodedPart(6000) + EncodedPart(6000) << 12000 * mp3 << false;
        QTest::newRow("44.1 kHz then 48 kHz")
            << L3Frames(200, true, 0) + L3Frames(400, true, 1) << 200 * mp3 + 400 * at48 << true;
        QTest::newRow("MPEG-1 then MPEG-2")
            << L3Frames(200, true, 0) + L3Frames(400, false, 0) << 200 * mp3 + 400 * mpeg2 << true;
        QTest::newRow("Info frame part then a part without")
            << EncodedPart(8000) + L3Frames(300, true, 1) << 8000 * mp3 + 300 * at48 << false;
        QTest::newRow("Info frame, tag in front, ID3v1 at the end")
            << Tag(Cover(3000)) + EncodedPart(8000) + "TAG" + QByteArray(125, ' ') << 8000 * mp3 << false;
        QTest::newRow("an honest Info frame") << EncodedPart(8000) << 8000 * mp3 << false;
        QByteArray short_ = EncodedPart(2000);
        short_.truncate(short_.size() / 2);
        QTest::newRow("cut short: fewer frames than its header says")
            << short_ << 999 * mp3 << true;
        // Its stream would end inside a frame: no file was joined there.
        QByteArray wrong = InfoFrame(500, 500 * 417 + 100) + L3Frames(2000, true, 0);
        QTest::newRow("a header that counts too few") << wrong << 2000 * mp3 << true;
        // Two parts of ten seconds each: the second part's header is wrong
        // in a way its bytes alone do not show.
        const QByteArray cbr = L3Frames(383, true, 0);
        QTest::newRow("joined, second header counts three times its frames")
            << EncodedPart(383) + Headed(cbr, 3 * 383, cbr.size()) << 766 * mp3 << true;
        QTest::newRow("joined, second header ends half-way on a frame")
            << EncodedPart(383) + Headed(cbr, 383, 191 * 417) << 766 * mp3 << true;
        // Loud, then quiet: the first half's bytes could hold all its frames.
        QByteArray loudThenQuiet;
        for (int i = 0; i < 383; ++i)
            loudThenQuiet += Mp3Frame(i < 192 ? 14 : 1);
        QTest::newRow("joined, VBR second header ends half-way on a frame")
            << EncodedPart(383) + Headed(loudThenQuiet, 383, 192 * 1044) << 766 * mp3 << true;
        QTest::newRow("an honest VBR header") << Headed(Mp3Frames(8000), 8000, Mp3Frames(8000).size())
                                              << 8000 * mp3 << false;
        const QByteArray wide = WideVbrFrames(8000);
        QTest::newRow("an honest header over every bit rate") << Headed(wide, 8000, wide.size()) << 8000 * mp3
                                                              << false;
        QTest::newRow("a header counting half its frames") << Headed(wide, 4000, wide.size()) << 8000 * mp3
                                                           << true;
        QTest::newRow("a header counting twice its frames") << Headed(wide, 16000, wide.size()) << 8000 * mp3
                                                            << true;
        QTest::newRow("a header counting 0.7 times its frames") << Headed(wide, 5600, wide.size()) << 8000 * mp3
                                                                << true;
        QTest::newRow("a header counting 1.4 times its frames") << Headed(wide, 11200, wide.size()) << 8000 * mp3
                                                                << true;
        // A quiet first minute at the lowest rate, then the rest at 128 kbit/s.
        QByteArray quietStart;
        for (int i = 0; i < 8000; ++i)
            quietStart += Mp3Frame(i < 1300 ? 1 : 9);
        QTest::newRow("an honest header over a quiet start") << Headed(quietStart, 8000, quietStart.size())
                                                             << 8000 * mp3 << false;
        // Its bytes are the file's, its frames would last 188 days.
        const QByteArray second = L3Frames(61, true, 0);
        QTest::newRow("1.6 s said to last 188 days")
            << Headed(second, qint64(188) * 86400 * 44100 / 1152, second.size()) << 61 * mp3 << true;
    }
    void lengthOfJoinedFilesAndLengthHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        QFETCH(bool, readsAll);
        ReadCountingBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const double counted = MpegAudio::Length(file);
        QVERIFY2(qAbs(counted - seconds) < 0.001, qPrintable(QStringLiteral("%1 s, not %2").arg(counted).arg(seconds)));
        // A header the file agrees with spares reading the frames it counts.
        if (!readsAll)
            QVERIFY2(file.bytesRead < bytes.size() / 2, qPrintable(QString::number(file.bytesRead)));
    }

    // Across a stretch of zeros every step reads a whole piece: the cancel is
    // still seen at once.
    void cancelSeenWithinZeros()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tail.mp3"));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(Mp3Frames(int(10 / kMp3Frame)));
            QVERIFY(out.resize(out.size() + (qint64(1) << 30)));  // sparse: costs no disk
        }
        auto file = std::make_shared<QFile>(path);
        QVERIFY(file->open(QIODevice::ReadOnly));
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([file, cancel, done] {
            MpegAudio::Length(*file, cancel.get());
            done->store(true);
        }).detach();
        QThread::msleep(100);
        QVERIFY2(!done->load(), "the count was over before it could be cancelled");
        cancel->store(true);
        QElapsedTimer waited;
        waited.start();
        while (!done->load() && waited.elapsed() < 200)
            QThread::msleep(2);
        QVERIFY2(done->load(), "the count runs on after its cancel");
    }

    // Leading tags are stepped over by their sizes and read in pieces: the
    // user leaving the file (the cancel set, here by the file itself once a
    // megabyte was read) costs at most a few milliseconds of work more.
    void tagChainsHearTheCancel_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("spacing");
        QTest::addColumn<bool>("empty");
        const qint64 mib = qint64(1) << 20;
        QTest::newRow("300 MB of empty tags") << 300 * mib << qint64(10) << true;
        QTest::newRow("4 GB, a tag at every MiB") << 4096 * mib << mib << false;
        QTest::newRow("4 GB, an empty tag at every MiB") << 4096 * mib << mib << true;
    }
    void tagChainsHearTheCancel()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, spacing);
        QFETCH(bool, empty);
        const QList<std::pair<const char*, std::function<void(QIODevice&, const std::atomic<bool>*)>>> walks{
            {"Sniff", [](QIODevice& f, const std::atomic<bool>* c) { QVERIFY(!MpegAudio::Sniff(f, c)); }},
            {"SniffAdts", [](QIODevice& f, const std::atomic<bool>* c) { QVERIFY(!MpegAudio::SniffAdts(f, c)); }},
            {"SoundStretch", [](QIODevice& f, const std::atomic<bool>* c) { MpegAudio::SoundStretch(f, c); }},
            {"Length", [](QIODevice& f, const std::atomic<bool>* c) { QCOMPARE(MpegAudio::Length(f, c), 0.0); }},
            {"AdtsLength", [](QIODevice& f, const std::atomic<bool>* c) { QCOMPARE(MpegAudio::AdtsLength(f, c), 0.0); }}};
        for (const auto& [name, walk] : walks) {
            std::atomic<bool> cancel{false};
            TagChain file(size, spacing, empty, qint64(1) << 20, &cancel);
            walk(file, &cancel);
            const double after = TagChain::ThreadCpuSeconds() - file.cancelledAtCpu;
            QVERIFY2(file.cancelledAtCpu >= 0, name);
            QVERIFY2(after < 0.010, qPrintable(QStringLiteral("%1: %2 ms after the cancel").arg(name).arg(after * 1000)));
        }
    }

    void cancelledCountGivesNothing()
    {
        QByteArray bytes = Mp3Frames(20000);
        QBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::atomic<bool> cancel{true};
        QCOMPARE(MpegAudio::Length(file, &cancel), 0.0);
        QVERIFY(MpegAudio::Length(file) > 500);
    }
};

VARO_TEST_GUILESS_MAIN(TestMpegAudio)
#include "test_mpegaudio.moc"
