#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// The process's resident memory as Linux tells it, in MB, for memory goals of tests and
// benchmarks.
namespace fixture {

// Starts measuring the peak anew (VmHWM, reset through clear_refs).
inline void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A line of /proc/self/status in MB ("VmHWM:" the peak, "VmRSS:" now); -1 when unknown.
inline double statusMB(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

} // namespace fixture
