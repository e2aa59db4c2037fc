#pragma once

namespace engine::media {

// How many processors this process may run on: its affinity mask, which a container, taskset or
// a small virtual machine narrows, not the machine's count that libwebrtc reads.
int usableCores();

// Puts the calling thread back under the ordinary time-sharing scheduler. libwebrtc makes every
// thread it starts real-time (SCHED_FIFO) wherever it is allowed to (as root, or with a real-time
// limit): an encoder that cannot keep up then holds every core and starves the threads that would
// drain or stop it. Chromium keeps them ordinary too.
void useOrdinaryScheduling();

}  // namespace engine::media
