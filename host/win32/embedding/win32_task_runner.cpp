/*
 * Hands tasks over to the thread that owns a message-only window. Posting appends to a queue under
 * a mutex and wakes the window, whose procedure then drains the queue. Queue, mutex and window
 * handle sit in a shared state that the functions from runner() keep alive; a null handle in it
 * marks the runner as closed or never opened.
 */
#include "host/win32/embedding/win32_task_runner.h"

#include <deque>
#include <functional>
#include <mutex>

namespace embedding {
namespace {
constexpr wchar_t kWindowClass[] = L"QuenloEngineTaskRunner";
constexpr UINT kRunTasksMessage = WM_APP + 2;
}  // namespace

struct Win32TaskRunner::State {
    std::mutex mutex;
    HWND window = nullptr;
    std::deque<std::function<void()>> tasks;

    void Post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        // Check and post happen under the lock the destructor takes, so no message goes to a
        // window it has already given up.
        if (!window) return;
        tasks.push_back(std::move(task));
        PostMessageW(window, kRunTasksMessage, 0, 0);
    }

    // One message may run several tasks; the messages posted for those then find the queue empty
    // and do nothing.
    void Drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Runs with the mutex released: a task that posts another would otherwise deadlock.
            // The loop picks up the new task as well.
            task();
        }
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kRunTasksMessage) {
            if (auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA))) state->Drain();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
};

Win32TaskRunner::Win32TaskRunner() : state_(std::make_shared<State>()) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &State::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);  // already registered by another runner: fine
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
    std::lock_guard lock(state_->mutex);
    state_->window = window;
}

Win32TaskRunner::~Win32TaskRunner() {
    HWND window = nullptr;
    // Declared outside the locked block, so the dropped tasks are destroyed after unlocking, and
    // whatever their destructors post finds no window.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        window = state_->window;
        state_->window = nullptr;
        dropped.swap(state_->tasks);
    }
    // Windows lets only the creating thread destroy a window, so the runner has to be destroyed on
    // that thread.
    if (window) DestroyWindow(window);
}

engine::TaskRunner Win32TaskRunner::runner() const {
    return [state = state_](std::function<void()> task) { state->Post(std::move(task)); };
}

bool Win32TaskRunner::isValid() const {
    std::lock_guard lock(state_->mutex);
    return state_->window != nullptr;
}

}  // namespace embedding
