/*
 * Checks usableCores() against made-up process and cgroup files instead of the machine's own. A
 * table row supplies the text of proc/self/cgroup, proc/self/mountinfo and some limit files, which
 * the test writes below a temporary directory that it passes as the root. The result must be the
 * row's quota in whole processors, capped by the processors this process may run on, so the
 * expectation follows the machine running the test.
 */
#include "engine/media/livekit/media_threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <thread>

using engine::media::usableCores;

namespace {

// The processors this process may run on, before any quota.
int affinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // hardware_concurrency() may return 0 when it cannot tell. Raising that to 1 keeps the upper
    // bound of the clamp below from falling under its lower bound, which std::clamp does not
    // allow.
    const int machine = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    if (sched_getaffinity(0, sizeof set, &set) != 0) return machine;
    return std::clamp(CPU_COUNT(&set), 1, machine);
}

const char* const kUnifiedMount =
    "24 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
// Under v1 the controllers are spread over several mounts, so the cpu limits must be looked up
// below the mount whose last field includes cpu. The memory mount stands first, so taking the
// first cgroup line would lead to the wrong directory.
const char* const kLegacyMounts =
    "24 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "31 24 0:27 / /sys/fs/cgroup/memory rw,nosuid shared:5 - cgroup cgroup rw,memory\n"
    "32 24 0:28 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:6 - cgroup cgroup rw,cpu,cpuacct\n";

struct CgroupCase {
    const char* name;
    const char* cgroup;                   // /proc/self/cgroup
    const char* mountinfo;                // /proc/self/mountinfo
    std::map<QString, QByteArray> files;  // below the root
    int quotaCores;                       // 0: no quota applies
};

}  // namespace

TEST(UsableCoresTest, CountsTheCgroupCpuQuota) {
    // A quota is divided by its period and rounded up: 50000 / 100000 counts as 1 processor,
    // 150000 / 100000 as 2. In the container row the mount's root equals the cgroup path, so the
    // limit file lies directly at the mount point. The doubled backslash puts the four characters
    // \040 into the text, mountinfo's octal escape for a space. The huge quota is the largest
    // signed 64-bit value, where rounding up by adding the period first would overflow.
    const CgroupCase cases[] = {
        {"v2: half a processor on its own cgroup",
         "0::/app.slice/quenlo.scope\n",
         kUnifiedMount,
         {{"sys/fs/cgroup/app.slice/quenlo.scope/cpu.max", "50000 100000\n"}},
         1},
        {"v2: no quota",
         "0::/app.slice/quenlo.scope\n",
         kUnifiedMount,
         {{"sys/fs/cgroup/app.slice/quenlo.scope/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/cpu.max", "max 100000\n"}},
         0},
        {"v2: the quota sits on a parent",
         "0::/app.slice/quenlo.scope\n",
         kUnifiedMount,
         {{"sys/fs/cgroup/app.slice/quenlo.scope/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/app.slice/cpu.max", "100000 100000\n"}},
         1},
        {"v2: a part of a processor counts as a whole one",
         "0::/\n",
         kUnifiedMount,
         {{"sys/fs/cgroup/cpu.max", "150000 100000\n"}},
         2},
        {"v2: a container's view, mounted from its own cgroup",
         "0::/docker/abc\n",
         "30 24 0:26 /docker/abc /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n",
         {{"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         1},
        {"v2: a quota as large as a number there can be is none",
         "0::/\n",
         kUnifiedMount,
         {{"sys/fs/cgroup/cpu.max", "9223372036854775807 100000\n"}},
         0},
        {"v2: a mount point with a space, written escaped",
         "0::/app.slice\n",
         "30 24 0:26 / /sys/fs/my\\040cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n",
         {{"sys/fs/my cgroup/app.slice/cpu.max", "200000 100000\n"}},
         2},
        {"hybrid: the cpu controller's v1 quota, beside a v2 hierarchy without it",
         "4:cpu,cpuacct:/app\n0::/app\n",
         "30 24 0:26 / /sys/fs/cgroup/unified rw,nosuid shared:4 - cgroup2 cgroup2 rw\n"
         "32 24 0:28 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:6 - cgroup cgroup rw,cpu,cpuacct\n",
         {{"sys/fs/cgroup/cpu,cpuacct/app/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/app/cpu.cfs_period_us", "100000\n"}},
         1},
        {"v2: an unreadable limit is no limit",
         "0::/\n",
         kUnifiedMount,
         {{"sys/fs/cgroup/cpu.max", "lots\n"}},
         0},
        {"v1: the cpu controller's cfs quota",
         "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n",
         kLegacyMounts,
         {{"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "50000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/memory/docker/abc/cpu.cfs_quota_us", "10000\n"}},
         1},
        {"v1: quota -1 is none",
         "4:cpu,cpuacct:/docker/abc\n",
         kLegacyMounts,
         {{"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
         0},
        {"no cgroup files", "", "", {}, 0},
    };
    const int affinity = affinityCores();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The row is const, so the two proc files are added to a copy. In the last row they exist
        // but are empty.
        std::map<QString, QByteArray> files = c.files;
        files[QStringLiteral("proc/self/cgroup")] = c.cgroup;
        files[QStringLiteral("proc/self/mountinfo")] = c.mountinfo;
        for (const auto& [path, content] : files) {
            const QString full = root.filePath(path);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
            QFile file(full);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // With 4 processors allowed, a quota of 2 expects 2; with 1 allowed it expects 1; a quota
        // of 0 expects the full affinity.
        const int expected = c.quotaCores > 0 ? std::min(c.quotaCores, affinity) : affinity;
        EXPECT_EQ(usableCores(root.path()), expected) << "of " << affinity << " processors";
    }
}
