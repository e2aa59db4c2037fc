#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace testing_support {

// The child is killed when the process that started it goes, also when that one is itself
// killed (a test run's time-out): a helper left behind would keep loading the machine.
inline void killWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

}  // namespace testing_support
