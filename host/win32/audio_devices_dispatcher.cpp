/*
 * Runs closures on the thread that owns a hidden window. The constructor stores this in the
 * window's user data, where WindowProc finds it and calls Drain. Creation and destruction belong
 * on one thread, since a window can be destroyed only by the thread that created it.
 */
#include "host/win32/audio_devices_dispatcher.h"

namespace host {

AudioDevicesDispatcher::AudioDevicesDispatcher() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &AudioDevicesDispatcher::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, kWindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

AudioDevicesDispatcher::~AudioDevicesDispatcher() {
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
    // Declared before the lock, so the discarded tasks are destroyed after the mutex is released.
    std::deque<std::function<void()>> discarded;
    std::lock_guard lock(mutex_);
    discarded.swap(tasks_);
}

void AudioDevicesDispatcher::Post(std::function<void()> task) {
    if (!window_) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Sent after the push, so the message finds its task in the queue.
    PostMessageW(window_, kDrainMessage, 0, 0);
}

// After two quick posts the first message runs both tasks and the second finds nothing. A task may
// itself call Post, as the lock is not held while it runs.
void AudioDevicesDispatcher::Drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

LRESULT CALLBACK AudioDevicesDispatcher::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kDrainMessage) {
        if (auto* dispatcher = reinterpret_cast<AudioDevicesDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            dispatcher->Drain();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace host
