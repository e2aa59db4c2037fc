#pragma once

#include <chrono>
#include <functional>

namespace win32_test {

// Runs the thread's message loop until |done| holds or |timeout| passes; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the messages already queued (and what they queue) for a short while.
void PumpFor(std::chrono::milliseconds duration);

}  // namespace win32_test
