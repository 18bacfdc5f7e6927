#include "testmain.h"

#include "platform/alerts.h"

#include <QDir>

namespace TestUtils {
namespace {
QString g_home;
}

QTemporaryDir* PrepareSandbox()
{
    auto* dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/varotest-XXXXXX"));
    if (!dir->isValid())
        qFatal("could not create the test sandbox");
    const QString root = dir->path();
    g_home = root + QStringLiteral("/home");
    const struct { const char* var; const char* sub; } layout[] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/home/.config"},
        {"XDG_DATA_HOME", "/home/.local/share"},
        {"XDG_CACHE_HOME", "/home/.cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto& entry : layout) {
        const QString path = root + QLatin1String(entry.sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(entry.var, path.toLocal8Bit());
    }
    // A box shown when no test answers alerts (a failure that arrives after
    // the test that caused it has ended) is logged, never left on screen.
    Platform::SetUnattendedAlertHook([](const QString& message, const QString& explanation) {
        qWarning("An alert nobody answers: %s / %s", qPrintable(message), qPrintable(explanation));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return dir;
}

QString SandboxHome() { return g_home; }

} // namespace TestUtils
