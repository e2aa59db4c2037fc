/*
 * resolve(), reject() and the timer all end in wake(), which hands the stored coroutine to the
 * event loop. The first result wins, and one that comes before wait() is kept for it. A timeout
 * leaves finished_ false, so a late result can still be stored and read by a further wait().
 */
#include "engine/media/livekit/pending_operation.h"

#include "engine/media/media_error.h"

namespace engine::media {

PendingOperation::PendingOperation() {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (finished_) return;
        timedOut_ = true;
        wake();
    });
}

void PendingOperation::resolve(QString value) {
    if (finished_) return;
    finished_ = true;
    value_ = std::move(value);
    wake();
}

void PendingOperation::reject(QString error) {
    if (finished_) return;
    finished_ = true;
    // wait() recognises an error by error_ not being empty, so an empty text has to be replaced.
    error_ = error.isEmpty() ? QStringLiteral("failed") : std::move(error);
    wake();
}

void PendingOperation::wake() {
    timer_.stop();
    if (!waiter_) return;
    // Cleared before the resume is queued, so one suspension is resumed once.
    auto handle = std::exchange(waiter_, {});
    QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<QString> PendingOperation::wait(std::chrono::milliseconds timeout, QString timeoutText) {
    if (!finished_) {
        timedOut_ = false;
        timer_.start(timeout);
        co_await Awaiter{this};
    }
    if (!finished_) throw MediaError(timeoutText);
    if (!error_.isEmpty()) throw MediaError(error_);
    // A copy: QCoro moves a returned member out of the object.
    QString value = value_;
    co_return value;
}

}  // namespace engine::media
