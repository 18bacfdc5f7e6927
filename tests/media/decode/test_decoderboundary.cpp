// The program's side of the boundary with its decoder processes: a decoder
// is distrusted (a decoder taken over by a file can answer anything), and a
// decoder that stops answering is replaced. Decoders of the test's own
// making (fakedecoder) answer what their picture file tells them to.
#include "media/decode/decoderhost.h"
#include "media/decode/picturedecoder.h"
#include "testutils/testmain.h"
#include "media/view/viewfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

bool Alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// The picture drawn, every pixel of it read: memory taken from under the
// program would fault here.
QImage Drawn(const QImage& picture)
{
    QImage canvas(picture.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture);
    painter.end();
    return canvas;
}

char ProcessState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const int at = text.lastIndexOf(')');
    return at >= 0 && at + 2 < text.size() ? text.at(at + 2) : 0;
}

} // namespace

class TestDecoderBoundary : public QObject {
    Q_OBJECT

    DecoderHost::Limits m_normal;
    QTemporaryDir m_dir;
    int m_files = 0;

    // A picture file holding `script` for the fake decoder.
    QString Script(const QString& script)
    {
        const QString path = m_dir.filePath(QStringLiteral("script%1").arg(++m_files));
        ViewFixtures::WriteAll(path, script.toUtf8());
        return path;
    }

    DecodedPicture DecodeScript(const QString& script, const DecoderHost::Job& job)
    {
        QFile file(Script(script));
        if (!file.open(QIODevice::ReadOnly))
            return DecodedPicture::Failed(PictureFailure::Unreadable);
        return DecoderHost::Decode(file.handle(), job);
    }

    // From now on, decoders are the fake one (the idle ones go).
    void UseFake(int waitMs = 60000)
    {
        DecoderHost::Limits fake = m_normal;
        fake.program = QStringLiteral(VAROLUNE_FAKE_DECODER);
        fake.waitMs = waitMs;
        DecoderHost::SetLimits(fake);
    }

    // From now on, decoders are the fake one, and one waits, started ahead
    // (once another served a file): its process id.
    qint64 OneStartedAhead()
    {
        UseFake();
        const DecodedPicture honest = DecodeScript(QString(), FullJob());
        if (honest.IsNull())
            return -1;
        const QList<qint64> ahead = DecoderHost::Processes();
        return ahead.size() == 1 ? ahead.first() : -1;
    }

    // The decoder `served` served a file and is gone; another waits in its
    // place, started ahead.
    void VerifyEndedAndReplaced(qint64 served)
    {
        QTRY_VERIFY(!Alive(served));
        const QList<qint64> ahead = DecoderHost::Processes();
        QCOMPARE(ahead.size(), 1);
        QVERIFY(ahead.first() != served);
    }

    static DecoderHost::Job FullJob(QSize weighed = QSize(64, 48))
    {
        DecoderHost::Job job;
        job.format = "png";
        job.weighed = weighed;
        return job;
    }

    void VerifyHonest(const DecodedPicture& honest)
    {
        QCOMPARE(honest.failure, PictureFailure::None);
        QCOMPARE(honest.image.size(), QSize(64, 48));
        QCOMPARE(Drawn(honest.image).pixel(63, 47), qRgb(255, 255, 255));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_normal = DecoderHost::CurrentLimits();
    }
    void cleanup()
    {
        DecoderHost::SetLimits(m_normal);
    }

    void anAnswerThatLiesIsADamagedFile_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QSize>("fitInto");
        QTest::addColumn<int>("longSide");
        QTest::addColumn<QSize>("weighed");
        const QSize big(1000, 1000);
        QTest::newRow("memory of one page for 1000x1000 RGB32") << "w=1000 h=1000 mem=4096 seal=0" << QSize() << 0 << big;
        QTest::newRow("sealed memory of one page for 1000x1000 RGB32") << "w=1000 h=1000 mem=4096" << QSize() << 0 << big;
        QTest::newRow("memory cut 20 ms after the answer") << "w=1000 h=1000 seal=0 cut=20" << QSize() << 0 << big;
        QTest::newRow("memory left unsealed") << "seal=0" << QSize() << 0 << QSize(64, 48);
        // Memory past the picture would stay with the program as long as
        // the picture does.
        QTest::newRow("sealed memory of 2 GB for a 64x48 picture") << "mem=2147483648" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("sealed memory a page past the picture") << "mem=16384" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("past the memory rule") << "w=20000 h=20000" << QSize() << 0 << QSize();
        QTest::newRow("whole size past the memory rule") << "fw=20000 fh=20000" << QSize(200, 200) << 0 << QSize();
        QTest::newRow("full decode larger than weighed") << "w=128 h=96" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("full decode smaller than its whole") << "fw=128 fh=96" << QSize() << 0 << QSize(128, 96);
        QTest::newRow("thumbnail larger than its long side")
            << "w=640 h=480" << QSize() << 70 << QSize(640, 480);
        QTest::newRow("thumbnail of a whole past what was weighed")
            << "w=80 h=60 fw=6400 fh=4800" << QSize() << 70 << QSize(640, 480);
        QTest::newRow("fitted larger than asked") << "w=1600 h=1200" << QSize(200, 150) << 0 << QSize(1600, 1200);
        QTest::newRow("a descriptor with a failure") << "failure=2" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("a failure of no kind") << "failure=77 fds=0" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("a picture without its memory") << "fds=0" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("two descriptors") << "fds=2" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("format past the formats") << "format=9999" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("format negative") << "format=-1" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("format invalid") << "format=0" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("format with a colour table")
            << QStringLiteral("format=%1 bpl=64").arg(int(QImage::Format_Indexed8)) << QSize() << 0 << QSize(64, 48);
        QTest::newRow("resolution zero") << "res=0" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("resolution negative") << "res=-300" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("resolution past an int of dots per metre") << "res=2147483647" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("depth zero") << "depth=0" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("depth of no format") << "depth=4096" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("bytes per line too small") << "bpl=100" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("bytes per line not whole words") << "bpl=258" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("bytes per line far past the line") << "bpl=1000000" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("size negative") << "w=-64" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("pixels streamed short") << "w=1000 h=1000 stream=1 sent=1000000" << QSize() << 0 << big;
        QTest::newRow("pixels streamed past what was weighed") << "w=128 h=96 stream=1" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("pixels streamed past the memory rule") << "w=20000 h=20000 stream=1 sent=0" << QSize() << 0 << QSize();
        QTest::newRow("pixels streamed of another size than the picture's")
            << "stream=1 bytes=4096" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("pixels streamed in datagrams past their bound")
            << "w=1000 h=1000 stream=1 chunk=131072" << QSize() << 0 << big;
        QTest::newRow("pixels streamed with memory") << "stream=1 fds=1" << QSize() << 0 << QSize(64, 48);
        QTest::newRow("pixels streamed with an empty datagram among them")
            << "w=1000 h=1000 stream=1 empty=1" << QSize() << 0 << big;
        QTest::newRow("pixels streamed with a failure") << "stream=1 failure=2" << QSize() << 0 << QSize(64, 48);
    }
    void anAnswerThatLiesIsADamagedFile()
    {
        QFETCH(QString, script);
        QFETCH(QSize, fitInto);
        QFETCH(int, longSide);
        QFETCH(QSize, weighed);
        const qint64 liar = OneStartedAhead();
        QVERIFY(liar > 0);
        const int descriptors = OpenDescriptors();
        DecoderHost::Job job = FullJob(weighed);
        job.fitInto = fitInto;
        job.longSide = longSide;
        QElapsedTimer clock;
        clock.start();
        const DecodedPicture lie = DecodeScript(script, job);
        // Found out at once, not after waiting for the liar to go (it never
        // goes by itself); a busy machine may take a few seconds over it.
        const qint64 took = clock.elapsed();
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        if (!lie.IsNull()) {
            // Taken as a picture: what the program would do with it.
            QThread::msleep(100);
            Drawn(lie.image);
        }
        QCOMPARE(lie.failure, PictureFailure::Damaged);
        // The liar is gone at once, and nothing of its answer stayed open.
        QVERIFY(!Alive(liar));
        VerifyEndedAndReplaced(liar);
        QCOMPARE(OpenDescriptors(), descriptors);
        // The next decode, on a fresh decoder, is believed.
        VerifyHonest(DecodeScript(QString(), FullJob()));
    }

    // What an honest decoder answers at the edges is taken: a reduced picture
    // an eighth of the whole past what was asked, a picture turned upright
    // from the size weighed, a failure without memory.
    void anHonestAnswerIsTaken_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QSize>("fitInto");
        QTest::addColumn<int>("longSide");
        QTest::addColumn<QSize>("weighed");
        QTest::addColumn<int>("failure");
        QTest::newRow("full") << "" << QSize() << 0 << QSize(64, 48) << 0;
        QTest::newRow("turned upright") << "w=48 h=64" << QSize() << 0 << QSize(64, 48) << 0;
        QTest::newRow("thumbnail an eighth past its long side")
            << "w=200 h=150 fw=1600 fh=1200" << QSize() << 70 << QSize(1600, 1200) << 0;
        QTest::newRow("fitted") << "w=400 h=300 fw=1600 fh=1200" << QSize(300, 300) << 0 << QSize(1600, 1200) << 0;
        QTest::newRow("16-bit grey") << QStringLiteral("format=%1 bpl=128 depth=16").arg(int(QImage::Format_Grayscale16))
                                     << QSize() << 0 << QSize(64, 48) << 0;
        QTest::newRow("high resolution") << "res=2400" << QSize() << 0 << QSize(64, 48) << 0;
        QTest::newRow("memory of 400 bytes rounded up to a page")
            << "w=10 h=10 mem=4096" << QSize() << 0 << QSize(10, 10) << 0;
        QTest::newRow("too large") << "failure=3 fds=0" << QSize() << 0 << QSize(64, 48) << 3;
        QTest::newRow("pixels streamed") << "stream=1" << QSize() << 0 << QSize(64, 48) << 0;
        QTest::newRow("pixels of 1000x1000 streamed")
            << "w=1000 h=1000 stream=1" << QSize() << 0 << QSize(1000, 1000) << 0;
    }
    void anHonestAnswerIsTaken()
    {
        QFETCH(QString, script);
        QFETCH(QSize, fitInto);
        QFETCH(int, longSide);
        QFETCH(QSize, weighed);
        QFETCH(int, failure);
        const qint64 decoder = OneStartedAhead();
        QVERIFY(decoder > 0);
        DecoderHost::Job job = FullJob(weighed);
        job.fitInto = fitInto;
        job.longSide = longSide;
        const DecodedPicture answer = DecodeScript(script, job);
        QCOMPARE(int(answer.failure), failure);
        QCOMPARE(answer.IsNull(), failure != 0);
        // White to the last pixel, wherever the pixels came through.
        if (!answer.IsNull())
            QCOMPARE(Drawn(answer.image).pixel(answer.image.width() - 1, answer.image.height() - 1),
                     qRgb(255, 255, 255));
        // Honest or not, a decoder serves one file.
        VerifyEndedAndReplaced(decoder);
    }

    // A decoder stopped in the middle of a picture, or asleep without using
    // any CPU, is replaced and the picture tried once more on a fresh one;
    // a second stuck decoder makes the picture damaged, long before the
    // deadline. So is one killed from outside in the middle of a picture (a
    // user's kill, the out-of-memory killer): the picture is shown. One that
    // ends itself on the picture (a fault, an abort, a call its filter
    // refuses, leaving) makes it a damaged file.
    void aStuckDecoderIsReplaced_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("signal");  // sent to the busy decoder
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("withinMs");
        const int damaged = int(PictureFailure::Damaged);
        QTest::newRow("stopped mid-picture") << "spin=600" << int(SIGSTOP) << 0 << 5000;
        QTest::newRow("asleep for good") << "hang=1" << 0 << damaged << 20000;
        QTest::newRow("killed mid-picture") << "spin=600" << int(SIGKILL) << 0 << 5000;
        QTest::newRow("ended from outside mid-picture") << "spin=600" << int(SIGTERM) << 0 << 5000;
        QTest::newRow("crashes on the picture") << "crash=11" << 0 << damaged << 5000;
        QTest::newRow("aborts on the picture") << "crash=6" << 0 << damaged << 5000;
        QTest::newRow("refused a call by its filter") << "crash=31" << 0 << damaged << 5000;
        QTest::newRow("leaves with the picture") << "exit=0" << 0 << damaged << 5000;
    }
    void aStuckDecoderIsReplaced()
    {
        QFETCH(QString, script);
        QFETCH(int, signal);
        QFETCH(int, failure);
        QFETCH(int, withinMs);
        UseFake();
        const QString path = Script(script);
        DecodedPicture result;
        QElapsedTimer clock;
        clock.start();
        std::thread decoding([&] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                result = DecoderHost::Decode(file.handle(), FullJob());
        });
        const auto join = qScopeGuard([&] {
            if (decoding.joinable())
                decoding.join();
        });
        qint64 stopped = -1;
        if (signal != 0) {
            while (stopped < 0 && clock.elapsed() < 10000) {
                QThread::msleep(5);
                const QList<qint64> busy = DecoderHost::Processes();
                if (!busy.isEmpty() && ProcessState(busy.first()) == 'R')
                    stopped = busy.first();
            }
            QVERIFY(stopped > 0);
            ::kill(pid_t(stopped), signal);
        }
        decoding.join();
        const qint64 took = clock.elapsed();
        qInfo("answered after %lld ms", took);
        QCOMPARE(int(result.failure), failure);
        QVERIFY2(took < withinMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
        if (stopped > 0)
            QVERIFY(!Alive(stopped));
        if (failure == 0)
            VerifyHonest(result);
    }

    // An answer's bytes count: 64 bits a pixel only for a picture whose
    // header declared samples deeper than 8 bits, and never past the memory
    // rule in bytes, however few its pixels.
    void anAnswerIsCheckedInBytes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QSize>("weighed");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<int>("failure");
        const QString rgba64 = QStringLiteral(" format=%1 depth=64").arg(int(QImage::Format_RGBA64));
        const QString rgbx64 = QStringLiteral(" format=%1 depth=64").arg(int(QImage::Format_RGBX64));
        const int damaged = int(PictureFailure::Damaged);
        QTest::newRow("64-bit for an 8-bit picture of 8000 x 8000")
            << "w=8000 h=8000 bpl=64000" + rgba64 << QSize(8000, 8000) << false << damaged;
        QTest::newRow("64-bit for an 8-bit picture of 64 x 48") << "bpl=512" + rgba64 << QSize(64, 48) << false << damaged;
        QTest::newRow("64-bit opaque for an 8-bit picture") << "bpl=512" + rgbx64 << QSize(64, 48) << false << damaged;
        QTest::newRow("64-bit for a 16-bit picture of 12000 x 12000, past the memory rule")
            << "w=12000 h=12000 bpl=96000" + rgba64 << QSize(12000, 12000) << true << damaged;
        QTest::newRow("64-bit for a 16-bit picture") << "bpl=512" + rgba64 << QSize(64, 48) << true << 0;
        QTest::newRow("32-bit for a 16-bit picture") << "" << QSize(64, 48) << true << 0;
    }
    void anAnswerIsCheckedInBytes()
    {
        QFETCH(QString, script);
        QFETCH(QSize, weighed);
        QFETCH(bool, deep);
        QFETCH(int, failure);
        const qint64 decoder = OneStartedAhead();
        QVERIFY(decoder > 0);
        DecoderHost::Job job = FullJob(weighed);
        job.deep = deep;
        const DecodedPicture answer = DecodeScript(script, job);
        QCOMPARE(int(answer.failure), failure);
        VerifyEndedAndReplaced(decoder);
        if (failure == 0)
            QCOMPARE(Drawn(answer.image).pixel(63, 47), qRgb(255, 255, 255));
    }

    // A decoder that a file took over answers for that file alone: whatever
    // it tries for the files after it (its picture again, an answer sent
    // unasked after its own), each later file gets its own pixels, every one
    // of which an answer's checks would let through.
    void aTakenOverDecoderAnswersForItsFileAlone_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("its picture for every file after it") << "remember=1";
        QTest::newRow("an answer unasked after its own") << "unasked=100";
        QTest::newRow("both") << "remember=1 unasked=100";
    }
    void aTakenOverDecoderAnswersForItsFileAlone()
    {
        QFETCH(QString, script);
        UseFake();
        const QRgb taken = qRgb(255, 0, 0);
        const auto colour = [](QRgb c) { return QStringLiteral("color=%1 ").arg(c & 0xFFFFFF); };
        const DecodedPicture first = DecodeScript(colour(taken) + script, FullJob());
        QCOMPARE(first.failure, PictureFailure::None);
        QCOMPARE(Drawn(first.image).pixel(0, 0), taken);
        // The files after it, at once and a while later.
        const QList<QRgb> later{qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
        for (const QRgb own : later) {
            const DecodedPicture next = DecodeScript(colour(own), FullJob());
            QCOMPARE(next.failure, PictureFailure::None);
            QCOMPARE(Drawn(next.image).pixel(0, 0), own);
            QCOMPARE(Drawn(next.image).pixel(63, 47), own);
            if (own == later.at(1))
                QThread::msleep(200);
        }
    }

    // A decoder stopped while idle is never given the next picture.
    void aStoppedIdleDecoderIsPassedOver()
    {
        // A kind the decoders read.
        const QString png = m_dir.filePath(QStringLiteral("idle.bmp"));
        QVERIFY(ViewFixtures::HalfAndHalf(40, 20).save(png, "BMP"));
        QVERIFY(!PictureDecoder::Decode(png).IsNull());
        const QList<qint64> idle = DecoderHost::Processes();
        QVERIFY(!idle.isEmpty());
        for (const qint64 pid : idle)
            ::kill(pid_t(pid), SIGSTOP);
        QElapsedTimer clock;
        clock.start();
        const DecodedPicture again = PictureDecoder::Decode(png);
        const qint64 took = clock.elapsed();
        qInfo("shown after %lld ms", took);
        QCOMPARE(again.failure, PictureFailure::None);
        QVERIFY(ViewFixtures::Reddish(again.image.pixel(5, 10)));
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        for (const qint64 pid : idle)
            QVERIFY(!Alive(pid));
    }
};

VARO_TEST_GUI_MAIN(TestDecoderBoundary)
#include "test_decoderboundary.moc"
