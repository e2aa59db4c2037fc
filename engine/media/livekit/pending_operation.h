#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

namespace engine::media {

// One outcome that a coroutine waits for and some callback (on the UI thread) gives: a value, or
// an error text. Held by shared_ptr on both sides; one waiter at a time. The waiter is resumed
// from the event loop, never from inside resolve() or reject().
class PendingOperation : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<PendingOperation> create() { return std::make_shared<PendingOperation>(); }
    PendingOperation();

    void resolve(QString value = {});
    void reject(QString error);
    bool isFinished() const { return finished_; }

    // The value; throws MediaError for an error, or with timeoutText when the time passed first.
    QCoro::Task<QString> wait(std::chrono::milliseconds timeout, QString timeoutText);

private:
    struct Awaiter {
        PendingOperation* op;
        bool await_ready() const noexcept { return op->finished_ || op->timedOut_; }
        void await_suspend(std::coroutine_handle<> handle) { op->waiter_ = handle; }
        void await_resume() const noexcept {}
    };
    void wake();

    bool finished_ = false;
    bool timedOut_ = false;
    QString value_;
    QString error_;
    QTimer timer_;
    std::coroutine_handle<> waiter_;
};

}  // namespace engine::media
