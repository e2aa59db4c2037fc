#include "engine/media/livekit/media_threads.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace engine::media {

namespace {

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// mountinfo writes a space, tab, newline or backslash in a path as \ and three octal digits.
QString unescapeMountPath(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = false;
        const int code = field[i] == '\\' && i + 3 < field.size() ? field.mid(i + 1, 3).toInt(&octal, 8) : 0;
        if (octal && code > 0 && code < 256) {
            out.append(static_cast<char>(code));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QString::fromUtf8(out);
}

struct CgroupMount {
    QString point;  // where the hierarchy is mounted
    QString root;   // which of its cgroups shows there
};

// The mount of the unified hierarchy (v2), or of the v1 hierarchy that holds the cpu controller.
std::optional<CgroupMount> findCgroupMount(const QString& root, bool unified) {
    for (const QByteArray& line : readProcFile(root + QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0) continue;
        const QList<QByteArray> mount = line.left(dash).split(' ');
        const QList<QByteArray> fs = line.mid(dash + 3).split(' ');
        if (mount.size() < 5 || fs.size() < 3) continue;
        const bool matches = unified ? fs[0] == "cgroup2" : fs[0] == "cgroup" && fs[2].split(',').contains("cpu");
        if (matches) return CgroupMount{unescapeMountPath(mount[4]), unescapeMountPath(mount[3])};
    }
    return std::nullopt;
}

// The cgroup path of this process in the unified hierarchy, or in the v1 one of the cpu controller.
std::optional<QString> findCgroupPath(const QString& root, bool unified) {
    for (const QByteArray& line : readProcFile(root + QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0) continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const bool matches = unified ? line.left(first) == "0" && controllers.isEmpty()
                                     : controllers.split(',').contains("cpu");
        if (matches) return QString::fromUtf8(line.mid(second + 1).trimmed());
    }
    return std::nullopt;
}

// The quota of one cgroup in processors, rounded up; nullopt when it has none.
std::optional<int> quotaOf(const QString& dir, bool unified) {
    qint64 quota = 0;
    qint64 period = 0;
    bool quotaOk = false;
    bool periodOk = false;
    if (unified) {
        // "max 100000" or "<quota> <period>", in microseconds.
        const QList<QByteArray> fields = readProcFile(dir + QStringLiteral("/cpu.max")).simplified().split(' ');
        if (fields.size() != 2) return std::nullopt;
        quota = fields[0].toLongLong(&quotaOk);
        period = fields[1].toLongLong(&periodOk);
    } else {
        // -1 for none.
        quota = readProcFile(dir + QStringLiteral("/cpu.cfs_quota_us")).trimmed().toLongLong(&quotaOk);
        period = readProcFile(dir + QStringLiteral("/cpu.cfs_period_us")).trimmed().toLongLong(&periodOk);
    }
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0) return std::nullopt;
    // Rounded up without adding to the quota, which may be as large as the type holds.
    const qint64 whole = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int>(std::min<qint64>(whole, 1 << 20));
}

// The smallest quota on the way from this process's cgroup up to the top of its hierarchy: a
// container's limit may sit on a cgroup above the one the process is in.
std::optional<int> cgroupQuota(const QString& root, bool unified) {
    const auto mount = findCgroupMount(root, unified);
    const auto path = findCgroupPath(root, unified);
    if (!mount || !path || !path->startsWith(QLatin1Char('/'))) return std::nullopt;
    // The mount shows the hierarchy from its root cgroup down; a cgroup outside that (another
    // cgroup namespace's view) is read at the mount's top.
    QString relative = *path;
    if (mount->root != QLatin1String("/")) {
        if (relative == mount->root) relative.clear();
        else if (relative.startsWith(mount->root + QLatin1Char('/'))) relative = relative.mid(mount->root.size());
        else relative.clear();
    }
    if (relative == QLatin1String("/")) relative.clear();
    if (relative.contains(QLatin1String("/.."))) return std::nullopt;
    const QString top = root + mount->point;
    std::optional<int> smallest;
    for (QString dir = top + relative;; dir.truncate(dir.lastIndexOf(QLatin1Char('/')))) {
        if (const auto quota = quotaOf(dir, unified)) smallest = std::min(smallest.value_or(*quota), *quota);
        if (dir.size() <= top.size()) break;
    }
    return smallest;
}

}  // namespace

int usableCores() { return usableCores(QString()); }

int usableCores(const QString& root) {
    const int machine = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    int cores = machine;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::clamp(CPU_COUNT(&set), 1, machine);
    for (const bool unified : {true, false}) {
        if (const auto quota = cgroupQuota(root, unified)) cores = std::clamp(*quota, 1, cores);
    }
#else
    Q_UNUSED(root);
#endif
    return cores;
}

void useOrdinaryScheduling() {
#if defined(__linux__)
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
    if (policy != SCHED_FIFO && policy != SCHED_RR) return;
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
#endif
}

}  // namespace engine::media
