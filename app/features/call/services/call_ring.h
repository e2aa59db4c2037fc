#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "features/call/services/call_clock.h"

namespace engine {
class SoundPlayer;
}

namespace app {

// The ring of a call being placed or waiting for an answer: the system's ring sound when it is
// there, else the application's own, played again at an interval while the call still rings.
class CallRing {
public:
    static constexpr auto kFallbackAsset = "sounds/notify.wav";
    static constexpr std::chrono::milliseconds kOutgoingInterval{5000};
    static constexpr std::chrono::milliseconds kIncomingInterval{2000};
    static QStringList outgoingCandidates();
    static QStringList incomingCandidates();

    struct Options {
        std::function<std::unique_ptr<engine::SoundPlayer>()> makePlayer{};
        std::function<bool(const QString& path)> fileExists{};
        std::function<QString(const QString& relative)> assetPath{};
        // No ring while a meeting page is open.
        std::function<bool()> inMeeting{};
    };

    // Empty options take the run's: the platform's sound output, the file system, the
    // application's assets and NotificationService::inMeeting.
    CallRing(Options options, std::shared_ptr<CallClock> clock);
    ~CallRing();
    CallRing(const CallRing&) = delete;
    CallRing& operator=(const CallRing&) = delete;

    // Plays the first candidate that exists (else the fallback asset) from its start, and again
    // every |interval| while |stillRinging| holds.
    void play(std::chrono::milliseconds interval, QStringList candidates,
              std::function<bool()> stillRinging);
    // Silence at once, and no repetition.
    void stop();
    void stopRepeat() { repeat_.reset(); }

    QString resolveSource(const QStringList& candidates) const;

private:
    void playOnce(const QStringList& candidates);

    Options options_;
    std::shared_ptr<CallClock> clock_;
    // Made at the first ring; it serves every later call.
    std::unique_ptr<engine::SoundPlayer> player_;
    CallClock::Timer repeat_;
};

}  // namespace app
