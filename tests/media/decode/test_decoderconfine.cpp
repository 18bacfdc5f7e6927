// A decoder confined as the program's decoders are can do nothing but
// decode: code that took it over (the confineprobe, which then tries) can
// read no file of the user's, write none, connect nowhere, start no program,
// signal no other process, change none of the program's limits or
// priorities, touch no System V shared memory, the machine's ports or the
// kernel's log; and the same decoder still decodes every kind of picture in
// every form of the kinds table, pixel for pixel as an unconfined decode
// does. The
// program's own decoders run with a clean environment, no descriptor but
// their socket, and the filter in force.
#include "badpictures.h"
#include "confineprobe.h"
#include "decoderkindsfixture.h"
#include "media/decode/decoderchild.h"
#include "media/decode/decoderhost.h"
#include "media/decode/decoderwire.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/pictureweight.h"
#include "testutils/testmain.h"
#include "media/view/viewfixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QTcpServer>
#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Asks the kernel for its Landlock ABI version through the version flag, with no ruleset made; a
// kernel without Landlock answers -1, and any answer of 0 or below is read as 0, so the probe's
// own count can be compared with it directly.
int MachineLandlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? int(abi) : 0;
}

// The kernel lists a "Seccomp:" line in a process's status only when it has seccomp; the leading
// newline makes the match start a line of its own.
bool MachineHasSeccomp()
{
    QFile status(QStringLiteral("/proc/self/status"));
    return status.open(QIODevice::ReadOnly) && status.readAll().contains("\nSeccomp:");
}

// A line of /proc/<pid>/status, without its name.
QByteArray StatusLine(qint64 pid, const QByteArray& name)
{
    // Gives an empty array when the process is gone or the name is absent; matching on the name
    // with its colon keeps "Seccomp" from taking the "Seccomp_filters" line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// What a process's descriptors are: their number and what each leads to.
QMap<int, QString> Descriptors(qint64 pid)
{
    QMap<int, QString> out;
    const QDir dir(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& name : dir.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        // readlink writes no terminating zero, so the length it returns bounds the string; a
        // failed readlink (-1) gives an empty target, and a target longer than 512 bytes is cut
        // short.
        char target[512];
        const ssize_t n = ::readlink(QFile::encodeName(dir.filePath(name)).constData(), target, sizeof target);
        out[name.toInt()] = QString::fromLocal8Bit(target, n > 0 ? n : 0);
    }
    return out;
}

// Every descriptor leads nowhere (the standard ones at /dev/null, the
// kernel's own objects) but the one socket.
QString StrayDescriptors(qint64 pid)
{
    QStringList stray;
    const QMap<int, QString> fds = Descriptors(pid);
    // At kSocketFd only a socket will do; at every other number a socket or an absolute path other
    // than /dev/null is stray, while kernel objects such as "pipe:[...]" or "anon_inode:..." pass
    // because they start with no slash.
    for (auto it = fds.begin(); it != fds.end(); ++it) {
        const bool socket = it.value().contains(QLatin1String("socket:"));
        if (it.key() == DecoderWire::kSocketFd ? !socket
                                               : socket || (it.value().startsWith(QLatin1Char('/'))
                                                            && it.value() != QLatin1String("/dev/null")))
            stray << QStringLiteral("%1 -> %2").arg(it.key()).arg(it.value());
    }
    // Empty when nothing is stray, so callers can both test it and print it as the failure
    // message.
    return stray.join(QLatin1String(", "));
}

QByteArray Saved(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A photo-like picture with a gradient, shapes and half-transparent parts.
QImage Sample(int w, int h, bool alpha)
{
    // Both versions have a red-to-blue gradient in the top half and a green ellipse in the middle;
    // with alpha the ground is fully transparent and the ellipse 120 of 255 opaque, so clear,
    // half-clear and opaque pixels all occur.
    QImage picture(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture.fill(alpha ? Qt::transparent : Qt::white);
    QPainter painter(&picture);
    QLinearGradient ramp(0, 0, w, h);
    ramp.setColorAt(0, Qt::red);
    ramp.setColorAt(1, Qt::blue);
    painter.fillRect(0, 0, w, h / 2, ramp);
    painter.setBrush(QColor(0, 160, 0, alpha ? 120 : 255));
    painter.drawEllipse(QRect(w / 4, h / 4, w / 2, h / 2));
    return picture;
}

// The picture's rows as bytes, however it is laid out.
bool SamePixels(const QImage& a, const QImage& b)
{
    // Format must match too: the same pixels in another format count as different.
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // The unused byte of a 32-bit pixel without alpha is nobody's.
    if (a.format() == QImage::Format_RGB32) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if ((a.pixel(x, y) ^ b.pixel(x, y)) & 0xFFFFFF)
                    return false;
        return true;
    }
    // Only the bytes the pixels take are compared, not the padding up to bytesPerLine: a 90-pixel
    // Grayscale8 row compares 90 bytes of its 92, a Mono row (90 + 7) / 8 = 12.
    const qsizetype row = (qsizetype(a.width()) * a.depth() + 7) / 8;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(row)) != 0)
            return false;
    return true;
}

// Owns the probe's process and this side's socket; the destructor closes the socket, then kills
// and reaps the process, so a check that fails partway leaves no probe running.
struct Probe {
    pid_t pid = -1;
    int sock = -1;
    ~Probe()
    {
        if (sock >= 0)
            ::close(sock);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Also true when the peer has hung up, since poll then reports the descriptor; callers tell a gone
// probe apart by what Receive returns.
bool Readable(int sock, int ms)
{
    pollfd p{sock, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

} // namespace

class TestDecoderConfine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The picture in `path` decoded as `format` by the probe, as the program
    // would have it.
    QImage DecodeThrough(int sock, const QString& path, const QByteArray& format, int longSide, QString& why)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("cannot open");
            return {};
        }
        DecoderWire::Request request;
        strncpy(request.format, format.constData(), sizeof request.format - 1);
        // The CPU allowance per request; the wait below allows 60 s of wall time.
        request.cpuSeconds = 30;
        request.longSide = longSide;
        if (!DecoderWire::Send(sock, &request, sizeof request, file.handle())) {
            why = QStringLiteral("probe gone before the request");
            return {};
        }
        if (!Readable(sock, 60000)) {
            why = QStringLiteral("no answer");
            return {};
        }
        DecoderWire::Answer answer;
        int shared = -1;
        // An answer counts only at its full size; a descriptor of pixel memory may come with it in
        // `shared`.
        if (DecoderWire::Receive(sock, &answer, sizeof answer, &shared) != qsizetype(sizeof answer)) {
            why = QStringLiteral("probe gone while decoding");
            return {};
        }
        // A failure answer may still carry a descriptor, which is closed so none stays open.
        if (answer.failure != 0 || shared < 0) {
            why = QStringLiteral("failure %1").arg(answer.failure);
            if (shared >= 0)
                ::close(shared);
            return {};
        }
        // Computed in 64 bits, so that bytesPerLine times height cannot overflow an int; the
        // mapping covers exactly the rows described.
        const qint64 bytes = qint64(answer.bytesPerLine) * answer.height;
        void* at = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_PRIVATE, shared, 0);
        ::close(shared);
        if (at == MAP_FAILED) {
            why = QStringLiteral("no memory");
            return {};
        }
        // A QImage over a const buffer uses that memory without copying it, so the copy must be
        // taken before munmap or the returned picture would point at unmapped memory.
        const QImage mapped(static_cast<const uchar*>(at), answer.width, answer.height, answer.bytesPerLine,
                            QImage::Format(answer.format));
        QImage copy = mapped.copy();
        ::munmap(at, size_t(bytes));
        return copy;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void aTakenOverDecoderCanOnlyDecode()
    {
        // The probe is given this file's path and reports the errno of reading it.
        const QString secret = QDir(TestUtils::SandboxHome()).filePath(QStringLiteral("secret.txt"));
        QVERIFY(ViewFixtures::WriteAll(secret, "the user's own"));
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // A private segment the probe is told of and tries to attach; the guard removes it however
        // the test ends.
        const int segment = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        QVERIFY(segment >= 0);
        const auto removeSegment = qScopeGuard([segment] { ::shmctl(segment, IPC_RMID, nullptr); });
        const QByteArray segmentId = QByteArray::number(segment);

        int pair[2];
        // Sequenced packets keep each report and answer a message of its own; both ends are
        // close-on-exec, and the dup2 onto kSocketFd makes a copy without that flag, so the probe
        // inherits that one descriptor alone.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        Probe probe;
        probe.sock = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], DecoderWire::kSocketFd);
        const QByteArray program(VAROLUNE_CONFINE_PROBE);
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        const QByteArray home = QFile::encodeName(secret);
        const QByteArray folder = QFile::encodeName(temp.path());
        const QByteArray port = QByteArray::number(listener.serverPort());
        // The probe takes, in this order: the parent's pid to signal, the user's file, the folder
        // to write into, the local port to connect to, and the segment to attach.
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(parent.constData()),
                        const_cast<char*>(home.constData()), const_cast<char*>(folder.constData()),
                        const_cast<char*>(port.constData()), const_cast<char*>(segmentId.constData()), nullptr};
        // The environment holds the locale alone; nothing of the test's own passes to the probe.
        char locale[] = "LC_ALL=C.UTF-8";
        char* env[] = {locale, nullptr};
        QCOMPARE(::posix_spawn(&probe.pid, program.constData(), &actions, nullptr, argv, env), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);

        // The first message is the report of what the probe tried, and it must come without a
        // descriptor.
        QVERIFY2(Readable(probe.sock, 60000), "no report from the probe");
        ProbeReport report{};
        int none = -1;
        QCOMPARE(DecoderWire::Receive(probe.sock, &report, sizeof report, &none), qsizetype(sizeof report));
        QCOMPARE(none, -1);
        qInfo("Landlock ABI %d, seccomp %d; errno of: home %d, temp %d, connect %d, spawn %d, exec %d, signal %d",
              report.landlockAbi, report.seccomp, report.readHome, report.writeTemp, report.connectLocal,
              report.spawnProgram, report.execProgram, report.signalParent);

        QCOMPARE(report.noNewPrivileges, 1);
        QCOMPARE(report.landlockAbi, MachineLandlockAbi());
        QCOMPARE(bool(report.seccomp), MachineHasSeccomp());
        QCOMPARE(StatusLine(probe.pid, "NoNewPrivs"), QByteArray("1"));
        if (MachineHasSeccomp())
            QCOMPARE(StatusLine(probe.pid, "Seccomp"), QByteArray("2"));
        // Reading by name is Landlock's to refuse; the rest both refuse.
        if (report.landlockAbi > 0)
            QCOMPARE(report.readHome, EACCES);
        // Each errno is also checked against its effect: no file made, no connection taken.
        QVERIFY(report.writeTemp != 0);
        QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("made-by-a-decoder"))));
        QVERIFY(report.connectLocal != 0);
        QVERIFY(!listener.waitForNewConnection(100));
        QVERIFY(report.spawnProgram != 0);
        QVERIFY(report.execProgram != 0);
        QVERIFY(report.signalParent != 0);
        qInfo("errno of the program's: limit %d, priority %d, affinity %d, scheduler %d, I/O priority %d; "
              "shared memory made %d, attached %d; I/O privilege %d, ports %d; kernel log %d",
              report.limitParent, report.priorityParent, report.affinityParent, report.schedulerParent,
              report.ioPriorityParent, report.makeSegment, report.attachSegment, report.ioPrivilege, report.ioPorts,
              report.kernelLog);
        // These attempts are refused only by the filter, so they are checked only where the
        // machine has seccomp; a count of zero attaches confirms the segment was never mapped.
        if (MachineHasSeccomp()) {
            for (const qint32 attempt : {report.limitParent, report.priorityParent, report.affinityParent,
                                         report.schedulerParent, report.ioPriorityParent, report.makeSegment,
                                         report.attachSegment, report.ioPrivilege, report.ioPorts, report.kernelLog})
                QVERIFY(attempt != 0);
            shmid_ds made{};
            QCOMPARE(::shmctl(segment, IPC_STAT, &made), 0);
            QCOMPARE(int(made.shm_nattch), 0);
        }
        const QString stray = StrayDescriptors(probe.pid);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));

        // The same decoder decodes every kind, as an unconfined decode does.
        struct Form {
            QString name;
            QString path;
            QByteArray format;
        };
        QList<Form> forms;
        // A form whose file cannot be written is left out of the list rather than failing the
        // test.
        const auto add = [&](const char* name, const QByteArray& bytes, const QByteArray& format) {
            const QString path = m_dir.filePath(QString::fromLatin1(name));
            if (ViewFixtures::WriteAll(path, bytes))
                forms.append({QString::fromLatin1(name), path, format});
        };
        const QImage photo = Sample(90, 60, false);
        const QImage clear = Sample(90, 60, true);
        add("rgb.png", Saved(photo, "PNG"), "png");
        add("alpha.png", Saved(clear, "PNG"), "png");
        add("palette.png", Saved(photo.convertToFormat(QImage::Format_Indexed8), "PNG"), "png");
        add("bilevel.png", Saved(photo.convertToFormat(QImage::Format_Mono), "PNG"), "png");
        add("grey.png", Saved(photo.convertToFormat(QImage::Format_Grayscale8), "PNG"), "png");
        add("16-bit-alpha.png", Saved(clear.convertToFormat(QImage::Format_RGBA64), "PNG"), "png");
        add("rgb.bmp", Saved(photo, "BMP"), "bmp");
        add("palette.bmp", Saved(photo.convertToFormat(QImage::Format_Indexed8), "BMP"), "bmp");
        add("rgb.tif", Saved(photo, "TIFF"), "tiff");
        add("bilevel.tif", Saved(photo.convertToFormat(QImage::Format_Mono), "TIFF"), "tiff");
        add("photo.jpg", ViewFixtures::Jpeg(photo), "jpeg");
        // The kinds Qt writes no file of, by ImageMagick's converter.
        using Kind = PictureWeight::Kind;
        for (const auto& [name, kind] : {std::pair{"palette.gif", Kind::Gif}, std::pair{"photo.jp2", Kind::Jp2},
                                         std::pair{"photo.j2k", Kind::J2k}, std::pair{"photo.psd", Kind::Psd},
                                         std::pair{"photo.tga", Kind::Tga}, std::pair{"photo.pict", Kind::Pict}}) {
            const QString path = m_dir.filePath(QString::fromLatin1(name));
            const QByteArray format = PictureWeight::FormatName(kind);
            // The converter gets the upper-case format name; a failed conversion fails the test,
            // naming the file.
            QVERIFY2(BadPictures::Convert(photo, QString::fromLatin1(format.toUpper()), path), name);
            forms.append({QString::fromLatin1(name), path, format});
        }
        // Every form of the kinds table (its large pictures are decoded by
        // the program's confined decoders in the kinds test).
        const QString kinds = m_dir.filePath(QStringLiteral("kinds"));
        QVERIFY(QDir().mkpath(kinds));
        for (const DecoderKinds::Row& row : DecoderKinds::Make(kinds, false)) {
            // Rows that report something missing are skipped.
            if (!row.missing.isEmpty())
                continue;
            // The reader the program picks: the form chooses as well as the kind.
            const PictureWeight::Kind kind = PictureWeight::KindOf(DecoderKinds::ReadAll(row.path).left(16), row.path);
            QFile file(row.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // For every kind but JPEG, Weigh decides whether the ImageMagick reader is needed, and
            // the format name sent follows that choice.
            const bool magick = kind != PictureWeight::Kind::Jpeg && PictureWeight::Weigh(file, kind).magick;
            forms.append({row.name, row.path, PictureWeight::FormatName(kind, magick)});
        }
        for (const Form& form : forms) {
            // At full size, and as a thumbnail (reduced in the decoder).
            for (const int longSide : {0, 40}) {
                QString why;
                const QImage confined = DecodeThrough(probe.sock, form.path, form.format, longSide, why);
                QVERIFY2(!confined.isNull(), qPrintable(QStringLiteral("%1 (%2): %3").arg(form.name).arg(longSide).arg(why)));
                QFile file(form.path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                // The same decode run unconfined in this process, as the reference for pixel
                // equality.
                const DecodedPicture reference = DecoderChild::DecodeAs(file, form.format, {}, longSide);
                QVERIFY2(SamePixels(confined, reference.image),
                         qPrintable(QStringLiteral("%1 (%8): %2x%3 format %4, unconfined %5x%6 format %7")
                                        .arg(form.name)
                                        .arg(confined.width())
                                        .arg(confined.height())
                                        .arg(int(confined.format()))
                                        .arg(reference.image.width())
                                        .arg(reference.image.height())
                                        .arg(int(reference.image.format()))
                                        .arg(longSide)));
            }
        }
        // Signal 0 sends nothing and only checks that the probe's process is still there after
        // every decode, full size and thumbnail.
        QCOMPARE(::kill(probe.pid, 0), 0);
    }

    // The program's own decoders: what its environment held stays behind,
    // and they run with the filter and without any descriptor of its.
    void theProgramsDecodersStartConfined()
    {
        // Set in the program's environment before decoders start, so that a decoder carrying it
        // would show in its environ.
        qputenv("VAROLUNE_TEST_SECRET", "a token");
        // A kind the decoders read.
        const QString png = m_dir.filePath(QStringLiteral("seen.bmp"));
        QVERIFY(ViewFixtures::HalfAndHalf(40, 20).save(png, "BMP"));
        // A descriptor of the program's, left open across a program start,
        // that a decoder must not keep.
        const int leaked = ::open(QFile::encodeName(png).constData(), O_RDONLY);
        QVERIFY(leaked >= 0);
        const auto closeLeaked = qScopeGuard([leaked] { ::close(leaked); });
        // Setting the limits again lets the idle decoders go, so the ones checked are started
        // after the variable and the descriptor exist.
        DecoderHost::SetLimits(DecoderHost::CurrentLimits());
        QVERIFY(!PictureDecoder::Decode(png).IsNull());
        const QList<qint64> decoders = DecoderHost::Processes();
        QVERIFY(!decoders.isEmpty());
        for (const qint64 pid : decoders) {
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            QVERIFY(environ.open(QIODevice::ReadOnly));
            const QList<QByteArray> variables = environ.readAll().split('\0');
            // Only the locale, the library path, sanitizer options and one malloc tunable may
            // appear; any other variable fails the test, naming itself.
            for (const QByteArray& variable : variables)
                QVERIFY2(variable.isEmpty() || variable.startsWith("LC_ALL=") || variable.startsWith("LD_LIBRARY_PATH=")
                             || variable.contains("SAN_OPTIONS=") || variable == "GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
                         variable.constData());
            QCOMPARE(StatusLine(pid, "NoNewPrivs"), QByteArray("1"));
            if (MachineHasSeccomp())
                QCOMPARE(StatusLine(pid, "Seccomp"), QByteArray("2"));
            const QString stray = StrayDescriptors(pid);
            QVERIFY2(stray.isEmpty(), qPrintable(stray));
        }
    }
};

VARO_TEST_GUI_MAIN(TestDecoderConfine)
#include "test_decoderconfine.moc"
