// Player benchmark: bench/player FILE...
// For each file: open_ms (from the call until its first audio buffer or video
// frame has reached the sink, then playing; the first run and the median of
// five), for MP3 the same through playbin alone as the reference, seek_ms (a
// seek to the middle while playing until it plays again) and
// level_updates_per_s while playing. Then rss_growth_mb after opening and
// closing all the files 100 times in turn. Sound goes to a fakesink unless
// --device is given.
#include "media/player/movie.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

QString LabelOf(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("mp3"))
        return QStringLiteral("MP3");
    if (ext == QLatin1String("wav"))
        return QStringLiteral("WAV");
    return QString();
}

double RssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// ms until the first buffer reached the sink and playback was asked; -1 on failure.
double OpenMs(const QString& path, const QString& label)
{
    QElapsedTimer t;
    t.start();
    auto movie = Movie::Open(path, label);
    if (!movie)
        return -1;
    movie->Play();
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    return ms;
}

void Report(const char* name, const QString& file, double value)
{
    std::printf("%s[%s]: %.1f\n", name, qPrintable(QFileInfo(file).fileName()), value);
}

void OpenFigures(const char* name, const QString& file, const QString& label)
{
    QList<double> runs;
    for (int i = 0; i < 6; ++i)
        runs.append(OpenMs(file, label));
    Report((QByteArray(name) + "_first").constData(), file, runs.first());
    runs.removeFirst();
    std::sort(runs.begin(), runs.end());
    Report(name, file, runs[runs.size() / 2]);
}

void PlayFigures(const QString& file)
{
    auto movie = Movie::Open(file, LabelOf(file));
    if (!movie)
        return;
    movie->Play();
    movie->WaitSettled(2000);
    QThread::msleep(200);
    QElapsedTimer t;
    t.start();
    movie->SetPosition(movie->Duration() / 2);
    movie->WaitSettled(5000);
    Report("seek_ms", file, t.nsecsElapsed() / 1e6);
    const int before = movie->LevelReadings();
    t.restart();
    const double span = std::min(2.0, std::max(0.5, movie->Duration() / 2 - 0.2));
    while (t.elapsed() < span * 1000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (movie->HasSound())
        Report("level_updates_per_s", file, (movie->LevelReadings() - before) * 1000.0 / t.elapsed());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    Movie::SetFakeSinks(!files.removeAll(QStringLiteral("--device")));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: player [--device] FILE...\n");
        return 2;
    }
    for (const QString& file : files) {
        OpenFigures("open_ms", file, LabelOf(file));
        if (LabelOf(file) == QLatin1String("MP3"))
            OpenFigures("open_ms_playbin", file, QString());
        PlayFigures(file);
    }
    for (const QString& file : files)  // warm every path once before measuring
        OpenMs(file, LabelOf(file));
    const double rss = RssMb();
    for (int round = 0; round < 100; ++round) {
        for (const QString& file : files)
            OpenMs(file, LabelOf(file));
    }
    QCoreApplication::processEvents();
    std::printf("rss_growth_mb: %.1f\n", RssMb() - rss);
    return 0;
}
