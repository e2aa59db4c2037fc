#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <utility>

namespace engine::media {

// Runs f on the thread of context (the UI thread for the room's objects) after the current
// event; dropped when context is gone by then. Only for a context that cannot be destroyed while
// this call is made (libwebrtc guarantees that for some callbacks).
template <typename F>
void postTo(QObject* context, F&& f) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

// Runs f on the UI thread after the current event; safe from any thread at any time.
template <typename F>
void postToUi(F&& f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::QueuedConnection);
}

// Holds a UI-thread object from a libwebrtc callback object, and lets it go on the UI thread
// whatever thread drops the holder.
template <typename T>
class UiHandle {
public:
    explicit UiHandle(std::shared_ptr<T> object) : object_(std::move(object)) {}
    UiHandle(const UiHandle&) = delete;
    UiHandle& operator=(const UiHandle&) = delete;
    ~UiHandle() {
        if (object_) postToUi([object = std::move(object_)] {});
    }
    // Hands the object to f on the UI thread, once.
    template <typename F>
    void post(F&& f) {
        if (!object_) return;
        postToUi([object = std::move(object_), f = std::forward<F>(f)]() mutable { f(*object); });
    }

private:
    std::shared_ptr<T> object_;
};

}  // namespace engine::media
