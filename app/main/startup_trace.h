#pragma once

namespace app {

// Start-up marks for finding what costs time: with QUENLO_STARTUP_TRACE=1 each mark prints
// "[Startup] +<ms> <what>" to stderr, the time counted from the first mark. Silent otherwise.
void startupMark(const char* what);

}  // namespace app
