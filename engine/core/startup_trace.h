#pragma once

namespace engine {

// Start-up marks for finding what costs time: with QUENLO_STARTUP_TRACE=1 each mark prints
// "[Startup] <ms> <what>" to stderr, the time counted from the process's exec (the first mark reads
// the exec time off the system, to its clock tick; later marks add a precise timer). Silent
// otherwise. The host and the application share one clock.
void startupMark(const char* what);

}  // namespace engine
