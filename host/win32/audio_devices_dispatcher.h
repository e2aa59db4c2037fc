#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace host {

// Moves work from Core Audio's notification threads onto the UI thread: Post (any thread)
// queues a task and posts a private message to a message-only window; the UI thread's message
// loop then runs every queued task, oldest first, one at a time, without holding the lock.
// Tasks still queued when the dispatcher is destroyed never run.
class AudioDevicesDispatcher {
public:
    static constexpr UINT kDrainMessage = WM_APP + 1;
    static constexpr wchar_t kWindowClassName[] = L"TavrinAudioDevicesDispatcher";

    AudioDevicesDispatcher();
    ~AudioDevicesDispatcher();

    AudioDevicesDispatcher(const AudioDevicesDispatcher&) = delete;
    AudioDevicesDispatcher& operator=(const AudioDevicesDispatcher&) = delete;

    void Post(std::function<void()> task);
    void Drain();
    bool hasWindow() const { return window_ != nullptr; }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace host
