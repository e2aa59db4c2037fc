/*
 * Keeps a page's first result and wakes the coroutine waiting for it through the event loop.
 */
#include "engine/router/page_result.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace engine::detail {

void PageResult::complete(QVariant value) {
    if (done_) return;
    done_ = true;
    value_ = std::move(value);
    if (!waiter_ || !QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
            // The queued call keeps the result alive and reads the waiter only now, as its
            // coroutine may be gone meanwhile.
            if (auto waiter = std::exchange(self->waiter_, {})) waiter.resume();
        },
        Qt::QueuedConnection);
}

PageResult::Awaiter::~Awaiter() {
    // A coroutine frame destroyed while suspended must not be resumed.
    if (result_) result_->waiter_ = {};
}

}  // namespace engine::detail
