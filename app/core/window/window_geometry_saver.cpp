/*
 * Turns the stream of move and resize signals of one window into occasional writes of its bounds.
 * The signals reach schedule(), which restarts a single-shot timer; when it runs out, save()
 * passes the bounds through boundsToSave() and writes four numbers to the store. Listening needs
 * both attach() and start(), in either order: attach() reconnects a started saver, and
 * connectWindow() does nothing without a window.
 */
#include "core/window/window_geometry_saver.h"

#include <QDebug>

#include "core/window/window_geometry.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"

namespace app {

WindowGeometrySaver& WindowGeometrySaver::instance() {
    static WindowGeometrySaver saver;
    return saver;
}

WindowGeometrySaver::WindowGeometrySaver(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kSaveDelay);
    connect(&timer_, &QTimer::timeout, this, [this] { save(); });
}

void WindowGeometrySaver::attach(engine::WindowControl* window,
                                 std::shared_ptr<engine::PreferenceStore> prefs) {
    if (started_) disconnectWindow();
    window_ = window;
    prefs_ = std::move(prefs);
    if (started_) connectWindow();
}

void WindowGeometrySaver::start() {
    if (started_) return;
    started_ = true;
    connectWindow();
}

void WindowGeometrySaver::stop() {
    if (!started_) return;
    started_ = false;
    // A recent move may have left the timer running; it would still call save() after listening
    // ended.
    timer_.stop();
    disconnectWindow();
}

void WindowGeometrySaver::connectWindow() {
    if (!window_) return;
    movedConnection_ =
        connect(window_, &engine::WindowControl::moved, this, &WindowGeometrySaver::schedule);
    resizedConnection_ =
        connect(window_, &engine::WindowControl::resized, this, &WindowGeometrySaver::schedule);
}

void WindowGeometrySaver::disconnectWindow() {
    disconnect(movedConnection_);
    disconnect(resizedConnection_);
}

// With the 800 ms delay, moves at 0, 300 and 600 ms lead to one save at 1400 ms.
void WindowGeometrySaver::schedule() {
    if (paused_) return;
    timer_.start();  // restarts a pending one
}

std::optional<QRect> WindowGeometrySaver::boundsToSave(bool minimized, const QRect& bounds) {
    if (minimized) return std::nullopt;
    // Too small in one direction rejects the whole rectangle, nothing is clamped: 760 x 520 is
    // kept, 1000 x 519 is not.
    if (bounds.width() < kMainWindowMinimumSize.width() ||
        bounds.height() < kMainWindowMinimumSize.height()) {
        return std::nullopt;
    }
    return bounds;
}

QCoro::Task<void> WindowGeometrySaver::save() {
    if (!window_ || !prefs_) co_return;
    const auto bounds = boundsToSave(window_->isMinimized(), window_->bounds());
    if (!bounds) co_return;
    // The copy keeps the store alive across the waits below, even if attach() swaps it; the
    // guarded pointer tells whether the saver itself outlived them.
    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    const QPointer<WindowGeometrySaver> self(this);
    try {
        // All four change in memory at once, in this order; the file follows.
        auto width = prefs->setDouble(QLatin1String(kWindowWidthKey), bounds->width());
        auto height = prefs->setDouble(QLatin1String(kWindowHeightKey), bounds->height());
        auto x = prefs->setDouble(QLatin1String(kWindowXKey), bounds->x());
        auto y = prefs->setDouble(QLatin1String(kWindowYKey), bounds->y());
        // A failure in one of the four ends in the catch, so saved() means that all of them
        // finished.
        co_await width;
        co_await height;
        co_await x;
        co_await y;
        if (self) emit self->saved(*bounds);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Window] saving the window geometry failed:" << error.what();
    }
}

}  // namespace app
