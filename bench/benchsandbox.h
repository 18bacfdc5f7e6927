#pragma once
// Benchmarks that make a thumbnail cache or a window keep the preferences
// folder, the cache and the favourites in a temporary folder of their own,
// and run offscreen unless a display is asked for. Call before the
// application object exists; `config` must outlive it.
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

inline void UseBenchSandbox(const QTemporaryDir& config)
{
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (config.path() + QStringLiteral("/data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline QString BenchSandboxTemplate() { return QDir::tempPath() + QStringLiteral("/varobench-XXXXXX"); }
