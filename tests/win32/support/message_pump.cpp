/*
 * Lets a test wait while its own thread keeps dispatching the window messages that posted work
 * depends on.
 */
#include "tests/win32/support/message_pump.h"

#include <windows.h>

namespace win32_test {
namespace {
void PumpOnce() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        PumpOnce();
        // Sleeps until a message arrives or 10 ms pass, so a condition that changes without any
        // message is noticed too.
        if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

}  // namespace win32_test
