// Benchmark of the image-effect routines: runs each effect on a picture and
// prints "EFFECT_ms: N", the best of a few runs, all cores allowed. Beside
// each, ImageMagick's convert does its counterpart on the same picture on one
// thread (MAGICK_THREAD_LIMIT=1), reading the picture from its own cache
// format; the time convert takes to read it and do nothing is taken off. Grayscale and invert are also set
// against QImage::copy() of the picture, a new picture of the same size.
//
//   effects [FILE] [--runs N] [--threads N] [--only EFFECT] [--convert PROGRAM] [--no-convert]
//
// Without FILE it makes a photo-like picture of 4740 x 3160 (15 megapixels).
#include "effects/routines/imageeffects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

void Print(const QString& name, double value)
{
    std::printf("%s: %.1f\n", qPrintable(name), value);
    std::fflush(stdout);
}

// Smooth light and shade with fine grain, like a photograph, so no routine
// meets flat runs it could race through.
QImage MakePhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(17);
    for (int y = 0; y < h; ++y) {
        quint32* line = reinterpret_cast<quint32*>(img.scanLine(y));
        const double fy = double(y) / h;
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w;
            const int grain = int(rng.bounded(24u)) - 12;
            const int r = int(128 + 100 * std::sin(6 * fx + 2 * fy)) + grain;
            const int g = int(120 + 90 * std::cos(5 * fy - 3 * fx * fy)) + grain;
            const int b = int(110 + 80 * std::sin(9 * fx * fy + 1)) + grain;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img;
}

double BestMs(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Milliseconds of one convert run, or -1 when it failed.
double ConvertMs(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

struct Effect {
    const char* name;
    std::function<QImage(const QImage&)> ours;
    QStringList magick;  // convert's operator for the same effect; empty: none
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3;
    QString convert = QStringLiteral("convert");
    bool withConvert = true;
    QString file;
    QString only;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--convert") && i + 1 < args.size())
            convert = args[++i];
        else if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, args[++i].toInt()));
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--no-convert"))
            withConvert = false;
        else
            file = args[i];
    }

    QTemporaryDir tmp;
    QImage photo;
    if (file.isEmpty()) {
        photo = MakePhoto(4740, 3160);
        file = tmp.filePath(QStringLiteral("photo.ppm"));
        if (!photo.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    } else {
        photo = QImage(file);
    }
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        return 1;
    }
    photo = EnsurePictureCompatible(photo);
    std::printf("# %s, %d x %d, %d runs, best of each, %d threads\n", qPrintable(file), photo.width(), photo.height(),
                runs, QThreadPool::globalInstance()->maxThreadCount());

    const int w = photo.width(), h = photo.height();
    const QList<Effect> effects = {
        {"levels", [](const QImage& p) { return ColorFilterEffect::Apply(p, 20, -10, 30); }, {}},
        {"contrast", [](const QImage& p) { return ContrastEffect::Apply(p, 30); }, {}},
        {"brightness", [](const QImage& p) { return BrightnessEffect::Apply(p, -40); }, {}},
        {"smoothing", [](const QImage& p) { return ConvolutionEffect::Smooth(p, 10); }, {}},
        {"sharpen", [](const QImage& p) { return ConvolutionEffect::Sharpen(p); }, {"-sharpen", "0x1"}},
        {"pixelation", [](const QImage& p) { return Pixelate(p, 8); }, {}},
        {"emboss", [](const QImage& p) { return ConvolutionEffect::Emboss(p); }, {"-emboss", "1"}},
        {"blur", [](const QImage& p) { return ConvolutionEffect::Blur(p); }, {"-blur", "6x2"}},
        {"edge_detect", [](const QImage& p) { return ConvolutionEffect::EdgeDetect(p); }, {"-edge", "1"}},
        {"twirl", [](const QImage& p) { return Twirl(p, 180); }, {"-swirl", "180"}},
        {"wave", [](const QImage& p) { return SurfaceWave(p, 25); }, {"-wave", "25x64"}},
        {"grayscale", [](const QImage& p) { return GrayscaleEffect::Apply(p, 2); }, {"-colorspace", "gray"}},
        {"invert", [](const QImage& p) { return InvertEffect::Apply(p); }, {"-negate"}},
        {"scale_50", [w, h](const QImage& p) { return ScaleEffect::BilinearScale(p, w / 2, h / 2); },
         {"-resize", "50%"}},
        {"scale_200", [w, h](const QImage& p) { return ScaleEffect::BilinearScale(p, w * 2, h * 2); },
         {}},
    };

    const double copyMs = BestMs(runs, [&] { volatile int n = photo.copy().width(); (void)n; });
    Print(QStringLiteral("qimage_copy_ms"), copyMs);

    // convert reads its own cache format by mapping it, so its reading
    // weighs little in what is taken off.
    const QString cache = tmp.filePath(QStringLiteral("photo.mpc"));
    if (withConvert && ConvertMs(convert, {file, cache}) < 0) {
        std::printf("# %s did not run; ImageMagick figures left out\n", qPrintable(convert));
        withConvert = false;
    }

    for (const Effect& e : effects) {
        const QString name = QString::fromLatin1(e.name);
        if (!only.isEmpty() && name != only)
            continue;
        const double ours = BestMs(runs, [&] {
            if (e.ours(photo).isNull())
                std::printf("# %s gave no picture\n", e.name);
        });
        Print(name + QStringLiteral("_ms"), ours);
        if (name == QLatin1String("grayscale") || name == QLatin1String("invert"))
            Print(name + QStringLiteral("_vs_copy"), ours / copyMs);
        if (!withConvert || e.magick.isEmpty())
            continue;
        // Reading alone and reading with the effect, side by side, so both
        // meet the same load.
        double readMs = 1e300, theirs = 1e300;
        for (int i = 0; i < runs; ++i) {
            readMs = std::min(readMs, ConvertMs(convert, {cache, QStringLiteral("null:")}));
            theirs = std::min(theirs, ConvertMs(convert, QStringList{cache} + e.magick + QStringList{QStringLiteral("null:")}));
        }
        if (theirs < 0 || readMs < 0) {
            std::printf("# convert %s failed\n", qPrintable(e.magick.join(QLatin1Char(' '))));
            continue;
        }
        Print(QStringLiteral("imagemagick_read_ms"), readMs);
        theirs -= readMs;
        Print(QStringLiteral("imagemagick_") + name + QStringLiteral("_ms"), theirs);
        Print(name + QStringLiteral("_speedup"), theirs / ours);
    }
    return 0;
}
