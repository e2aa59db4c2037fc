/*
 * Backs the call clock with the Qt event loop. Each start() makes a QTimer without a parent, so
 * the cancel function inside the returned handle is what stops and frees it.
 */
#include "features/call/services/call_clock.h"

#include <QPointer>
#include <QTimer>

namespace app {

namespace {

class SystemClock final : public CallClock {
public:
    Timer start(std::chrono::milliseconds interval, bool repeating,
                std::function<void()> fire) override {
        auto* timer = new QTimer;
        // A single-shot timer that has fired stays allocated until its handle is dropped or reset.
        timer->setSingleShot(!repeating);
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
        timer->start();
        // Deleted later: the handle may be dropped inside the timer's own callback.
        QPointer<QTimer> guard(timer);
        return Timer([guard] {
            if (!guard) return;
            guard->stop();
            guard->deleteLater();
        });
    }
};

}  // namespace

CallClock::~CallClock() = default;

std::shared_ptr<CallClock> CallClock::system() {
    static const std::shared_ptr<CallClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace app
