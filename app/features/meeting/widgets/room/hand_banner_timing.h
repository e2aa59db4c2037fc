#pragma once

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

#include "features/meeting/providers/hand_raise_event.h"

namespace app {

class RoomClock;
class RoomTimer;

// Which raised hand the room's banner shows: each new event shows for a fixed time, replacing the
// one before and restarting the time; a tap hides it at once.
class HandBannerTiming : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShowFor{6'000};

    explicit HandBannerTiming(std::shared_ptr<RoomClock> clock, QObject* parent = nullptr);
    ~HandBannerTiming() override;

    const std::optional<HandRaiseEvent>& current() const { return current_; }
    void show(const HandRaiseEvent& event);
    // Hides the banner now; the running timer finds nothing left to hide.
    void dismiss();

signals:
    void changed();

private:
    std::shared_ptr<RoomClock> clock_;
    std::unique_ptr<RoomTimer> timer_;
    std::optional<HandRaiseEvent> current_;
};

}  // namespace app
