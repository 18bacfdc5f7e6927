// The favourites benchmark's start of the program: the time until the main
// window is shown with a favourites file of N favourites and the start's
// memory, measured in a process of its own, and the time to load a file
// of references against plain text of its size.
#include "faves.h"

#include "testutils/memoryfigures.h"

#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace FavesBench {

namespace {

// Milliseconds since the process started (from /proc: the start time in
// clock ticks after boot, against the uptime).
double ProcessAgeMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    QList<QByteArray> fields = QByteArray::fromStdString(line.substr(close + 2)).split(' ');
    const double startTicks = fields.value(19).toDouble();
    std::ifstream uptime("/proc/uptime");
    double up = 0;
    uptime >> up;
    return (up - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// A favourites file of 32 MB whose text is all references to one entity of
// one character, and plain text of the same size: the time each takes to
// load, as a start loads them.
void ReferencesFigures()
{
    constexpr int kReferences = 11000000;
    const QByteArray references = "<!DOCTYPE favorites [<!ENTITY a \"x\">]><favorites><cat name=\"x\">"
        + QByteArray("&a;").repeated(kReferences) + "</cat></favorites>";
    const QByteArray plain = "<favorites><cat name=\"x\">" + QByteArray(references.size() - 43, 'x') + "</cat></favorites>";
    const auto loadMs = [](const QByteArray& text) {
        pugi::xml_document doc;
        QElapsedTimer took;
        took.start();
        const bool loaded = XmlFile::LoadText(doc, text);
        const double ms = took.nsecsElapsed() / 1e6;
        return loaded ? ms : -1.0;
    };
    std::printf("# 32 MB of references (%d), and plain text of %.1f MB\n", kReferences, plain.size() / 1e6);
    Print("load_references_ms", loadMs(references));
    Print("load_same_size_text_ms", loadMs(plain));
}

} // namespace

// A start of the program in a process of its own, on the sandbox the
// parent made: the time from the process's start until the main window is
// shown.
int StartupChild(int argc, char* argv[])
{
    VaroApp app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Platform::SetAlertHook([](const Platform::AlertRecord&) { return 0; });
    app.Event_Open();
    const double shownMs = ProcessAgeMs();
    if (!app.MainWindow() || !app.MainWindow()->isVisible()) {
        std::printf("# no window\n");
        return 1;
    }
    std::printf("startup_window_ms: %.1f\n", shownMs);
    std::printf("startup_peak_mb: %.1f\n", MemoryFigures::PeakMb());
    std::printf("# favourites at the top level: %d\n",
                int(std::distance(VaroGlobals::favesxml.document_element().begin(),
                                  VaroGlobals::favesxml.document_element().end())));
    std::fflush(stdout);
    // Quit waits for the saves; none is under way.
    return 0;
}

int Startup(int n, const QString& media)
{
    ReferencesFigures();
    pugi::xml_document doc;
    XmlFile::LoadText(doc, MakeDocument(n, media));
    const QByteArray text = XmlFile::Text(doc);
    QFile file(VaroGlobals::PrefsFolderItem(VaroGlobals::FavesFileName));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    std::printf("# a start with %d favourites, a file of %.1f MB\n", n, text.size() / 1e6);
    // The media check's plug-in registry is kept between runs, so the start
    // is one of a program that ran before on this machine.
    qputenv("GST_REGISTRY", QDir::tempPath().toLocal8Bit() + "/varobench-faves-gst-registry.bin");
    for (int run = 0; run < 2; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup-child")});
        child.waitForFinished(120000);
        if (run == 1)
            std::printf("%s", child.readAllStandardOutput().constData());
    }
    return 0;
}

} // namespace FavesBench
