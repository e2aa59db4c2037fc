#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace engine {
class PreferenceStore;
class WindowControl;
}  // namespace engine

namespace app {

// Remembers the main window's bounds while a user is signed in: every move or resize (re)arms an
// 800 ms timer, and only the last of a burst leads to a save. Paused while the region screenshot
// stretches the window over the screen.
class WindowGeometrySaver : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{800};

    // The run's single saver, over the main window once installWindowGeometry() attached it.
    static WindowGeometrySaver& instance();

    explicit WindowGeometrySaver(QObject* parent = nullptr);

    // The window to follow and the store to write; a started saver moves over to the new window.
    void attach(engine::WindowControl* window, std::shared_ptr<engine::PreferenceStore> prefs);
    void setSaveDelay(std::chrono::milliseconds delay) { timer_.setInterval(delay); }

    // Begins listening; a second start does nothing.
    void start();
    // Ends listening and drops a pending save.
    void stop();
    // Moves and resizes are ignored while paused; a save already scheduled still happens.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }

    bool isStarted() const { return started_; }
    bool isPaused() const { return paused_; }
    bool hasPendingSave() const { return timer_.isActive(); }

    // The bounds to store for a window in this state, or none: nothing is saved while minimised or
    // below the main window's minimum size.
    static std::optional<QRect> boundsToSave(bool minimized, const QRect& bounds);

signals:
    // The bounds were written to the store.
    void saved(const QRect& bounds);

private:
    void connectWindow();
    void disconnectWindow();
    void schedule();
    QCoro::Task<void> save();

    QPointer<engine::WindowControl> window_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    bool started_ = false;
    bool paused_ = false;
    QTimer timer_;
    QMetaObject::Connection movedConnection_;
    QMetaObject::Connection resizedConnection_;
};

}  // namespace app
