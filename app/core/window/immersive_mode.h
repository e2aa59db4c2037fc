#pragma once

#include <QObject>

namespace app {

// The process-wide immersive flag (kImmersiveMode): true while the region-screenshot overlay covers
// the screen. Frameless shells watch it and then show their content alone, without title bar or
// resize grips. False at start.
class ImmersiveMode : public QObject {
    Q_OBJECT
public:
    static ImmersiveMode& instance();

    static bool isOn() { return instance().on_; }
    // Emits changed() only when the value changes.
    static void set(bool on);

signals:
    void changed(bool on);

private:
    ImmersiveMode() = default;

    bool on_ = false;
};

}  // namespace app
