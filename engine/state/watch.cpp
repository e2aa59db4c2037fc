#include "engine/state/watch.h"

#include <memory>

namespace engine::detail {

void bindToLifetime(QObject* owner, Subscription subscription) {
    // The connection (and with it the holder) goes away when |owner| is destroyed; cancelling in
    // the slot as well makes the end explicit.
    auto holder = std::make_shared<Subscription>(std::move(subscription));
    QObject::connect(owner, &QObject::destroyed, [holder] { holder->cancel(); });
}

}  // namespace engine::detail
