#include "platform/mediacomponents.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <gst/gst.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <dirent.h>
#include <unistd.h>

namespace Platform {
namespace {
std::mutex g_hookLock;
std::atomic<int> g_patienceMs{20000};

// GStreamer's set-up: gst_init_check on a thread of its own, which a plug-in
// that never returns from its initialisation keeps for good.
struct SetUp {
    std::mutex lock;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    bool usable = false;
    bool givenUp = false;
};

SetUp& TheSetUp()
{
    static SetUp* setUp = new SetUp;  // its thread may outlive the statics
    return *setUp;
}

// The variables the guard is told its work by, each with its value when the
// program started (null: not set). Once GStreamer's set-up has ended they
// are given back their values: only its scanner has any use for them, and
// every other program started from here gets the environment the user
// started this one with (a program that inherited them would find the
// guard refusing and load every plug-in into itself).
struct GuardedVariable {
    const char* name;
    QByteArray original;
};
std::mutex g_guardedLock;
std::vector<GuardedVariable> g_guarded;  // guarded by g_guardedLock

void Guard(const char* name, const QByteArray& value)
{
    g_guarded.push_back({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    qputenv(name, value);
}

void GiveBackGuardedVariables()
{
    std::lock_guard<std::mutex> hold(g_guardedLock);
    for (const GuardedVariable& v : g_guarded) {
        if (v.original.isNull())
            qunsetenv(v.name);
        else
            qputenv(v.name, v.original);
    }
    g_guarded.clear();
}

bool SameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// GStreamer starts its plug-in scanner through our guard, which ties the
// scanner's life to the set-up's thread: a scanner held by a plug-in that
// never finishes loading goes with the program, and so does one that
// GStreamer starts again after an earlier one was ended. Without the guard
// beside the program (or in the build tree) GStreamer's own is used.
void GuardScanners()
{
    const QString guard =
        ProgramBeside(QStringLiteral("varolune-plugin-scanner"), QStringLiteral(VARO_SCANNER_GUARD_BUILT));
    if (guard.isEmpty())
        return;
    QByteArray scanner = qgetenv("GST_PLUGIN_SCANNER_1_0");
    if (scanner.isEmpty())
        scanner = qgetenv("GST_PLUGIN_SCANNER");
    // Inherited from a program of ours that set it up: the scanner it wraps.
    const auto isGuard = [&guard](const QByteArray& path) {
        const QString file = QFile::decodeName(path);
        return QFileInfo(file).fileName() == QLatin1String("varolune-plugin-scanner") || SameFile(file, guard);
    };
    if (isGuard(scanner))
        scanner = qgetenv("VAROLUNE_PLUGIN_SCANNER");
    if (scanner.isEmpty() || isGuard(scanner))
        scanner = VARO_GST_SCANNER;
    std::lock_guard<std::mutex> hold(g_guardedLock);
    Guard("VAROLUNE_PLUGIN_SCANNER", scanner);
    Guard("VAROLUNE_SCANNER_PARENT", QByteArray::number(qint64(getpid())));
    Guard("GST_PLUGIN_SCANNER_1_0", QFile::encodeName(guard));
}

MediaElementHook& Hook()
{
    static MediaElementHook hook;
    return hook;
}

MediaElementHook CurrentHook()
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    return Hook();
}

bool ElementPresent(const MediaElementHook& hook, const QString& name)
{
    if (hook)
        return hook(name);
    // Not gst_is_initialized(): while another thread is still setting
    // GStreamer up, this waits for it instead of reading a half-built registry.
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

QStringList Missing(const MediaElementHook& hook)
{
    QStringList missing;
    for (const QString& name : RequiredMediaElements()) {
        if (!ElementPresent(hook, name))
            missing << name;
    }
    return missing;
}
} // namespace

QStringList RequiredMediaElements()
{
    return {QStringLiteral("playbin"), QStringLiteral("volume"),
            QStringLiteral("equalizer-3bands"), QStringLiteral("spectrum"),
            QStringLiteral("appsink"), QStringLiteral("videoconvert")};
}

QStringList MissingMediaElements() { return Missing(CurrentHook()); }

namespace {
// A process that ends while GStreamer still sets itself up on its thread
// ends there: its libraries' finalisers and the statics' destructors would
// run beside the set-up, which goes on registering types and loading
// plug-ins into memory they take down (a crash, or a heap found corrupt).
// Whatever the process printed is flushed; its scanner goes with it.
void EndOfProcess(int status, void*)
{
    {
        SetUp& s = TheSetUp();
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.started || s.done)
            return;
    }
    EndMediaSetUp();
    std::fflush(nullptr);
    ::_exit(status);
}
} // namespace

void StartMediaSetUp()
{
    SetUp& s = TheSetUp();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.started)
        return;
    s.started = true;
    GuardScanners();
    on_exit(&EndOfProcess, nullptr);
    std::thread([&s] {
        const bool usable = gst_init_check(nullptr, nullptr, nullptr);
        // GStreamer scans its plug-ins only while it sets itself up.
        GiveBackGuardedVariables();
        std::lock_guard<std::mutex> hold(s.lock);
        s.done = true;
        s.usable = usable;
        s.finished.notify_all();
    }).detach();
}

bool MediaSystemReady()
{
    StartMediaSetUp();
    SetUp& s = TheSetUp();
    std::unique_lock<std::mutex> hold(s.lock);
    if (!s.done && !s.givenUp
        && !s.finished.wait_for(hold, std::chrono::milliseconds(MediaCheckPatienceMs()), [&s] { return s.done; }))
        s.givenUp = true;
    return s.done && s.usable;
}

void EndMediaSetUp()
{
    {
        SetUp& s = TheSetUp();
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.started || s.done)
            return;
    }
    // Our own children only, found by their parent and their name; in
    // plain C calls, as this may run while the program's statics go.
    const pid_t self = getpid();
    DIR* processes = opendir("/proc");
    if (!processes)
        return;
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "r");
        if (!stat)
            continue;
        char line[512] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        // "pid (name) state ppid ...": the name may hold blanks, not ")".
        const std::string text(line, n);
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self
            && text.compare(open + 1, 15, "gst-plugin-scan") == 0)
            kill(pid_t(pid), SIGKILL);
    }
    closedir(processes);
}

void GiveUpMediaSetUp()
{
    SetUp& s = TheSetUp();
    std::lock_guard<std::mutex> hold(s.lock);
    // Only a set-up under way: a test's stand-in registry leaves none.
    if (s.started && !s.done)
        s.givenUp = true;
}

void CheckMediaElements(QObject* context, std::function<void(const QStringList&)> done)
{
    std::thread([context, hook = CurrentHook(), done = std::move(done)] {
        const QStringList missing = Missing(hook);
        QMetaObject::invokeMethod(context, [done, missing] { done(missing); }, Qt::QueuedConnection);
    }).detach();
}

QProcessEnvironment StartingEnvironment()
{
    // Read under the lock: the set-up's end gives the variables back under it.
    std::lock_guard<std::mutex> hold(g_guardedLock);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const GuardedVariable& v : g_guarded) {
        if (v.original.isNull())
            env.remove(QString::fromLatin1(v.name));
        else
            env.insert(QString::fromLatin1(v.name), QString::fromLocal8Bit(v.original));
    }
    return env;
}

QList<QByteArray> StartingEnvironBytes()
{
    std::lock_guard<std::mutex> hold(g_guardedLock);
    QList<QByteArray> out;
    gchar** now = g_get_environ();
    for (gchar** entry = now; *entry; ++entry) {
        const QByteArray line(*entry);
        const QByteArray name = line.left(line.indexOf('='));
        const bool guarded = std::any_of(g_guarded.begin(), g_guarded.end(),
                                         [&name](const GuardedVariable& v) { return name == v.name; });
        if (!guarded)
            out.append(line);
    }
    g_strfreev(now);
    for (const GuardedVariable& v : g_guarded)
        if (!v.original.isNull())
            out.append(QByteArray(v.name) + '=' + v.original);
    return out;
}

int MediaCheckPatienceMs() { return g_patienceMs.load(); }
void SetMediaCheckPatience(int ms) { g_patienceMs.store(ms); }

void SetMediaElementHook(MediaElementHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    Hook() = std::move(hook);
}

} // namespace Platform
