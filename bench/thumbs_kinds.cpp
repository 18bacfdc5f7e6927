// The --kinds figures of bench/thumbs: thumbnails of the kinds that Qt's
// readers or the decoders' own row readers decode, made through the decoder
// processes and with the same readers in this process, by rate and by CPU a
// file, with the machine's large-page and compaction counts meanwhile and
// what the decoder processes hold once idle.
#include "thumbs.h"
#include "media/decode/decoderchild.h"
#include "media/decode/decoderhost.h"
#include "media/decode/picturedecoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QMap>
#include <QProcess>
#include <QTextStream>
#include <QtConcurrent>
#include <cstdio>
#include <sys/resource.h>

namespace ThumbsBench {
namespace {

struct DecoderMemory {
    int processes = 0;
    double rssMb = 0;   // resident, the libraries' shared pages counted in each
    double anonMb = 0;  // resident and their own: heap and pixels
    double pssMb = 0;   // resident, each shared page divided among its sharers
};

// What the decoder processes alive now hold, summed.
DecoderMemory IdleDecoderMemory()
{
    DecoderMemory out;
    for (const qint64 pid : DecoderHost::Processes()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ++out.processes;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly))
            for (const QByteArray& line : rollup.readAll().split('\n'))
                if (line.startsWith("Pss:"))
                    out.pssMb += line.simplified().split(' ').value(1).toDouble() / 1024;
        for (const QByteArray& line : status.readAll().split('\n')) {
            const double mb = line.simplified().split(' ').value(1).toDouble() / 1024;
            if (line.startsWith("VmRSS:"))
                out.rssMb += mb;
            else if (line.startsWith("RssAnon:"))
                out.anonMb += mb;
        }
    }
    return out;
}

// The CPU this process and its children (the decoders, once reaped) have
// used, in milliseconds.
double FamilyCpuMs()
{
    const auto ms = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return ms(self) + ms(children);
}

// The kernel's counts of large pages given to faults, refused, and of the
// faults that waited for memory to be compacted, machine-wide: whether a
// decoder's large pages come cheap depends on how fragmented memory is.
struct KernelPages {
    qint64 given = 0;
    qint64 refused = 0;
    qint64 stalls = 0;
    KernelPages operator-(const KernelPages& o) const { return {given - o.given, refused - o.refused, stalls - o.stalls}; }
};

KernelPages KernelPagesNow()
{
    KernelPages out;
    QFile file(QStringLiteral("/proc/vmstat"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> field = line.split(' ');
        if (field.size() != 2)
            continue;
        if (field[0] == "thp_fault_alloc")
            out.given = field[1].toLongLong();
        else if (field[0] == "thp_fault_fallback")
            out.refused = field[1].toLongLong();
        else if (field[0] == "compact_stall")
            out.stalls = field[1].toLongLong();
    }
    return out;
}

// Thumbnails of pictures that Qt's readers decode (PNG, GIF, TIFF), made
// in parallel as the thumbnail pass makes them: through the decoder process,
// and with the same readers inside this process, side by side.
} // namespace

void CompareKinds(const QString& dir, int count, QSize size)
{
    QList<int> idx;
    for (int i = 0; i < count; ++i)
        idx << i;
    const QStringList pngs = QtConcurrent::blockingMapped<QStringList>(idx, [&](int i) {
        const QString path = QStringLiteral("%1/kind%2.png").arg(dir).arg(i);
        Photo(size.width(), size.height(), quint32(i + 1)).save(path, "PNG");
        return path;
    });
    QMap<QString, QStringList> kinds{{QStringLiteral("png"), pngs}};
    for (const QString& png : pngs) {
        QImage photo(png);
        // An optimised PNG: 256 colours in a palette.
        QString palette = png;
        palette.replace(QLatin1String(".png"), QLatin1String("-palette.png"));
        photo.convertToFormat(QImage::Format_Indexed8).save(palette, "PNG");
        kinds[QStringLiteral("png-palette")] << palette;
        QString tif = png;
        tif.replace(QLatin1String(".png"), QLatin1String(".tif"));
        QImageWriter tiff(tif, "tiff");
        tiff.setCompression(1);
        tiff.write(photo);
        kinds[QStringLiteral("tiff")] << tif;
        QString gif = png;
        gif.replace(QLatin1String(".png"), QLatin1String(".gif"));
        QProcess::execute(QStringLiteral("convert"), {png, gif});
        kinds[QStringLiteral("gif")] << gif;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(qEnvironmentVariableIntValue("THUMBS_THREADS") > 0 ? qEnvironmentVariableIntValue("THUMBS_THREADS") : QThread::idealThreadCount());
    // THUMBS_KINDS=png,tiff: only those kinds' figures.
    const QStringList only = qEnvironmentVariable("THUMBS_KINDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        if (!only.isEmpty() && !only.contains(it.key()))
            continue;
        const QByteArray format = it.key().section(QLatin1Char('-'), 0, 0).toLatin1();
        const QByteArray name = "thumbnails_" + it.key().toLatin1().replace('-', '_');
        const auto perSecond = [&](const std::function<bool(const QString&)>& thumb) {
            QElapsedTimer t;
            t.start();
            const QList<bool> made = QtConcurrent::blockingMapped<QList<bool>>(&pool, it.value(), thumb);
            const double secs = t.nsecsElapsed() / 1e9;
            return made.contains(false) ? 0.0 : made.size() / secs;
        };
        // Best of two rounds each, taken in turn, so neither has the
        // warmer cache. CPU is the lowest of the rounds too: a busy machine
        // stretches the rates, much less the CPU a file takes.
        double inside = 0, process = 0;
        double insideCpu = 0, processCpu = 0;
        KernelPages pages;
        for (int round = 0; round < 2; ++round) {
            const double before = FamilyCpuMs();
            inside = qMax(inside, perSecond([&](const QString& path) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                return !DecoderChild::DecodeAs(file, format, QSize(), 70).IsNull();
            }));
            const double between = FamilyCpuMs();
            const KernelPages pagesBefore = KernelPagesNow();
            process = qMax(process, perSecond([](const QString& path) {
                return !PictureDecoder::DecodeSmall(path, 70).IsNull();
            }));
            // The decoders of the pass are ended by now, and reaped within
            // moments.
            QThread::msleep(300);
            pages = KernelPagesNow() - pagesBefore;
            const double files = double(it.value().size());
            const double in = (between - before) / files, out = (FamilyCpuMs() - between) / files;
            insideCpu = round == 0 ? in : qMin(insideCpu, in);
            processCpu = round == 0 ? out : qMin(processCpu, out);
        }
        Print((name + "_in_process_per_s").constData(), inside, "files/s");
        Print((name + "_decoder_process_per_s").constData(), process, "files/s");
        Print((name + "_process_vs_in_process").constData(), inside > 0 ? process / inside : 0, "x");
        Print((name + "_in_process_cpu_ms_per_file").constData(), insideCpu, "ms");
        Print((name + "_decoder_process_cpu_ms_per_file").constData(), processCpu, "ms");
        Print((name + "_cpu_process_vs_in_process").constData(), insideCpu > 0 ? processCpu / insideCpu : 0, "x");
        // The whole machine's, during the last pass through the decoders:
        // large pages given and refused, and faults that waited for memory to
        // be compacted.
        Print((name + "_machine_large_pages").constData(), double(pages.given), "pages");
        Print((name + "_machine_large_pages_refused").constData(), double(pages.refused), "pages");
        Print((name + "_machine_compaction_stalls").constData(), double(pages.stalls), "stalls");
    }
    // Full-size decodes take the most a decoder's heap ever holds; once they
    // are done, the warm decoders should hold little of it.
    QStringList all;
    for (const QStringList& files : kinds)
        all += files;
    QtConcurrent::blockingMapped<QList<bool>>(&pool, all, [](const QString& path) {
        return !PictureDecoder::Decode(path).IsNull();
    });
    QThread::msleep(2500);  // idle
    const DecoderMemory idle = IdleDecoderMemory();
    Print("idle_decoders", idle.processes, "processes");
    Print("idle_decoders_rss_mb", idle.rssMb, "MB");
    Print("idle_decoders_heap_mb", idle.anonMb, "MB");
    Print("idle_decoders_pss_mb", idle.pssMb, "MB");
}

} // namespace ThumbsBench
