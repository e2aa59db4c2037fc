#include "engine/core/startup_trace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtGlobal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace engine {

namespace {
constexpr auto kTraceVariable = "QUENLO_STARTUP_TRACE";

// Milliseconds since the process was started (its exec), or -1 where the system does not say.
long long msSinceExec() {
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces: the fields after it start past its closing parenthesis.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    constexpr qsizetype kStartTimeField = 22 - 3;  // field 22, counted from field 3
    if (fields.size() <= kStartTimeField) return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const long long startMs = fields[kStartTimeField].toLongLong() * 1000 / ticks;
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000 - startMs;
#else
    return -1;
#endif
}
}  // namespace

void startupMark(const char* what) {
    static const bool enabled = qEnvironmentVariableIntValue(kTraceVariable) == 1;
    if (!enabled) return;
    static QElapsedTimer sinceFirst;
    static long long firstAt = 0;
    if (!sinceFirst.isValid()) {
        sinceFirst.start();
        firstAt = msSinceExec();
    }
    std::fprintf(stderr, "[Startup] %lld %s\n", firstAt + static_cast<long long>(sinceFirst.elapsed()), what);
}

}  // namespace engine
