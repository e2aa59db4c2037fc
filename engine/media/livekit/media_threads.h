#pragma once

#include <QString>

namespace engine::media {

// How many processors this process may run on: its affinity mask, which taskset or a small virtual
// machine narrows, and the CPU quota of its control group (a container started with a CPU limit),
// rounded up; not the machine's count that libwebrtc reads.
int usableCores();
// The same with /proc and /sys read below root instead of "/".
int usableCores(const QString& root);

// Puts the calling thread back under the ordinary time-sharing scheduler. libwebrtc makes every
// thread it starts real-time (SCHED_FIFO) wherever it is allowed to (as root, or with a real-time
// limit): an encoder that cannot keep up then holds every core and starves the threads that would
// drain or stop it. Chromium keeps them ordinary too.
void useOrdinaryScheduling();

}  // namespace engine::media
