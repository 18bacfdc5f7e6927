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
