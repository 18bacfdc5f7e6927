#pragma once
// The calling thread's own account from the kernel
// (/proc/thread-self/schedstat): how long it ran and how long it waited for
// a processor. What is left of a wall-clock gap is time the thread was
// blocked. Shared by the tests that bound the window's blocked time and by
// the benchmarks that print it.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtGlobal>

namespace ThreadTimes {

// Nanoseconds so far; both 0 where the kernel does not say.
struct Times {
    qint64 ran = 0;
    qint64 waited = 0;
};

inline Times ThisThread()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() < 2 ? Times{} : Times{fields[0].toLongLong(), fields[1].toLongLong()};
}

} // namespace ThreadTimes
