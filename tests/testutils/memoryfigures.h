#pragma once
// This process's memory in MB from /proc/self: resident now, and resident at
// its peak since the last ResetPeak. Shared by the tests that bound memory
// and by the benchmarks that print it.
#include <QByteArray>
#include <QFile>

namespace MemoryFigures {

inline double StatusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

inline double RssMb() { return StatusMb("VmRSS:"); }
inline double PeakMb() { return StatusMb("VmHWM:"); }

// Starts the peak over from the memory resident now.
inline void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace MemoryFigures
