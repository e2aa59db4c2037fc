#include "engine/async/async_method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace engine {

namespace {

// What the awaiting coroutine and the response callback share. Whoever comes second of
// "the coroutine has suspended" and "the response is in" resumes the coroutine.
struct PendingCall {
    std::optional<MethodResponse> response;
    std::coroutine_handle<> waiter;
    std::atomic<bool> handoff{false};

    void complete(MethodResponse r) {
        response = std::move(r);
        if (handoff.exchange(true)) waiter.resume();
    }
};

// Owned by the response callback. If the messenger drops the callback uncalled (it went
// away), the coroutine still resumes, with kChannelClosedCode, from a fresh event so that it
// never runs inside the messenger's destruction.
class ResponseSlot {
public:
    explicit ResponseSlot(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}
    ~ResponseSlot() {
        if (answered_ || !QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [call = call_]() {
                call->complete(MethodResponse::failure(kChannelClosedCode,
                                                       "the channel closed before answering"));
            },
            Qt::QueuedConnection);
    }
    ResponseSlot(const ResponseSlot&) = delete;
    ResponseSlot& operator=(const ResponseSlot&) = delete;

    void answer(MethodResponse response) {
        if (answered_) return;
        answered_ = true;
        call_->complete(std::move(response));
    }

private:
    std::shared_ptr<PendingCall> call_;
    bool answered_ = false;
};

class MethodCallAwaiter {
public:
    MethodCallAwaiter(const MethodChannel& channel, const std::string& method,
                      const EncodableValue& arguments)
        : channel_(channel), method_(method), arguments_(arguments) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiter) {
        call_->waiter = waiter;
        auto slot = std::make_shared<ResponseSlot>(call_);
        channel_.invokeMethod(method_, arguments_, [slot](MethodResponse response) {
            slot->answer(std::move(response));
        });
        slot.reset();
        // Stay suspended unless the response came already.
        return !call_->handoff.exchange(true);
    }

    MethodResponse await_resume() { return std::move(*call_->response); }

private:
    const MethodChannel& channel_;
    const std::string& method_;
    const EncodableValue& arguments_;
    std::shared_ptr<PendingCall> call_ = std::make_shared<PendingCall>();
};

}  // namespace

QCoro::Task<MethodResponse> invoke(MethodChannel channel, std::string method,
                                   EncodableValue arguments) {
    co_return co_await MethodCallAwaiter(channel, method, arguments);
}

}  // namespace engine
