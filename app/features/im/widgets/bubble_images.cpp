/*
 * Keeps one entry per URL, from the first request to the finished picture. request() answers from
 * its entries, then from the image cache, and otherwise starts a fetch whose end updates the entry
 * and emits changed().
 */
#include "features/im/widgets/bubble_images.h"

#include <QCoroTask>
#include <QPointer>

#include "shared/widgets/image_cache.h"

namespace app {

BubbleImages::BubbleImages(ImageCache& cache, QObject* parent) : QObject(parent), cache_(cache) {}

BubbleImages::State BubbleImages::request(const QString& url) {
    if (url.isEmpty()) return State::Failed;
    if (auto it = entries_.constFind(url); it != entries_.constEnd()) return it->state;
    if (auto hit = cache_.cached(url)) {
        entries_.insert(url, {State::Loaded, *hit});
        return State::Loaded;
    }
    // The entry goes in before the fetch: the fetch looks it up when it ends, and further requests
    // meanwhile find it and start nothing.
    entries_.insert(url, {});
    fetch(url);
    return State::Loading;
}

QImage BubbleImages::image(const QString& url) const {
    const auto it = entries_.constFind(url);
    return it == entries_.constEnd() ? QImage() : it->image;
}

void BubbleImages::forgetFailures() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->state == State::Failed) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void BubbleImages::fetch(QString url) {
    // The lambda captures nothing, since captures would die with the temporary lambda; parameters
    // are copied into the coroutine.
    [](BubbleImages* self, QString target) -> QCoro::Task<void> {
        QPointer<BubbleImages> guard(self);
        ImageCache& cache = self->cache_;
        QImage loaded = co_await cache.load(target);
        if (!guard) co_return;
        // Looked up only after the wait, as the hash may have changed meanwhile.
        auto it = guard->entries_.find(target);
        if (it == guard->entries_.end()) co_return;
        it->state = loaded.isNull() ? State::Failed : State::Loaded;
        it->image = loaded;
        emit guard->changed(target);
    }(this, std::move(url));
}

}  // namespace app
