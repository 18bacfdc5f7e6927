// Lengths counted from MPEG audio and ADTS AAC frames made as bytes: tags in
// front (large ones, with a footer, two of them, padding after them), a tag
// inside the stream, a cancelled count, and recognising the streams.
#include "testutils/testmain.h"

#include "media/player/mpegaudio.h"
#include "playerfixtures.h"

#include <QBuffer>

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
