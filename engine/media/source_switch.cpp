#include "engine/media/source_switch.h"

#include "engine/media/media_error.h"

#include <QTimer>
#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace engine::media {

namespace {

// A caller waiting for the round that runs its request.
struct Waiter {
    std::coroutine_handle<> handle;
    std::shared_ptr<LocalTrackPublication> publication;
    std::exception_ptr failure;
};

}  // namespace

struct SourceSwitch::State {
    bool running = false;
    bool closed = false;
    Step next;
    std::vector<Waiter*> waiters;
};

namespace {

struct WaitForRound {
    std::vector<Waiter*>* waiters;
    Waiter* waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        waiter->handle = handle;
        waiters->push_back(waiter);
    }
    void await_resume() const noexcept {}
};

}  // namespace

SourceSwitch::SourceSwitch() : state_(std::make_shared<State>()) {}

SourceSwitch::~SourceSwitch() { close(); }

void SourceSwitch::close() {
    state_->closed = true;
    state_->next = nullptr;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> SourceSwitch::run(Step step) {
    // The switch may go while this waits: only the state is used after an await.
    const std::shared_ptr<State> state = state_;
    if (state->closed) throw MediaError(QStringLiteral("room gone"));
    state->next = std::move(step);
    if (state->running) {
        Waiter waiter;
        WaitForRound round{&state->waiters, &waiter};
        co_await round;
        if (waiter.failure) std::rethrow_exception(waiter.failure);
        co_return waiter.publication;
    }
    state->running = true;
    std::shared_ptr<LocalTrackPublication> publication;
    std::exception_ptr failure;
    while (state->next && !state->closed) {
        const Step current = std::exchange(state->next, nullptr);
        publication.reset();
        failure = nullptr;
        try {
            // Named first: GCC 12 mishandles temporaries inside a co_await expression.
            QCoro::Task<std::shared_ptr<LocalTrackPublication>> task = current();
            publication = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    state->running = false;
    // Resumed from the event loop, so that a waiter's next request starts a round of its own.
    for (Waiter* waiter : std::exchange(state->waiters, {})) {
        waiter->publication = publication;
        waiter->failure = failure;
        QTimer::singleShot(0, [handle = waiter->handle] { handle.resume(); });
    }
    if (failure) std::rethrow_exception(failure);
    co_return publication;
}

}  // namespace engine::media
