/*
 * Sounds a call's ring and repeats it on the call clock. The constructor fills in empty options,
 * so the later code calls them without checking. play() makes the player on first use, sounds the
 * source once and keeps the repeating timer's handle in repeat_; stop() silences the player and
 * drops that handle.
 */
#include "features/call/services/call_ring.h"

#include <QDebug>
#include <QFileInfo>
#include <exception>

#include "core/notification/notification_service.h"
#include "engine/core/engine.h"
#include "engine/notify/sound_player.h"

namespace app {

namespace {

// Empty when there is no primary engine.
QString runAssetPath(const QString& relative) {
    auto* engine = engine::Engine::primary();
    return engine ? engine->assetPath(relative) : QString();
}

}  // namespace

// The order is the preference: resolveSource() takes the first path that exists.
QStringList CallRing::outgoingCandidates() {
    return {QStringLiteral("C:\\Windows\\Media\\ringout.wav"),
            QStringLiteral("C:\\Windows\\Media\\Windows Ringout.wav")};
}

QStringList CallRing::incomingCandidates() {
    return {QStringLiteral("C:\\Windows\\Media\\Windows Ringin.wav"),
            QStringLiteral("C:\\Windows\\Media\\ringin.wav")};
}

CallRing::CallRing(Options options, std::shared_ptr<CallClock> clock)
    : options_(std::move(options)), clock_(std::move(clock)) {
    if (!options_.makePlayer)
        options_.makePlayer = [] { return std::make_unique<engine::SoundEffectPlayer>(); };
    if (!options_.fileExists)
        options_.fileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    if (!options_.assetPath) options_.assetPath = &runAssetPath;
    if (!options_.inMeeting)
        options_.inMeeting = [] { return NotificationService::instance().inMeeting; };
}

CallRing::~CallRing() = default;

void CallRing::play(std::chrono::milliseconds interval, QStringList candidates,
                    std::function<bool()> stillRinging) {
    // A ring that cannot sound leaves the call going on without it.
    try {
        if (!player_) player_ = options_.makePlayer();
        if (options_.inMeeting()) return;
        // The old repetition ends before the new sound starts, so two rings never overlap on the
        // timer.
        stopRepeat();
        playOnce(candidates);
        // Capturing this relies on repeat_ being a member: destroying the ring drops the handle,
        // which cancels the timer. Once stillRinging() turns false the timer ticks on silently
        // until stopRepeat() or the next ring replaces it.
        repeat_ = clock_->start(interval, true, [this, candidates, stillRinging] {
            if (stillRinging()) playOnce(candidates);
        });
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[Call] ring failed: ") << e.what();
    }
}

void CallRing::stop() {
    if (player_) player_->stop();
    stopRepeat();
}

QString CallRing::resolveSource(const QStringList& candidates) const {
    for (const QString& path : candidates)
        if (options_.fileExists(path)) return path;
    return options_.assetPath(QLatin1String(kFallbackAsset));
}

void CallRing::playOnce(const QStringList& candidates) {
    if (player_) player_->play(resolveSource(candidates));
}

}  // namespace app
