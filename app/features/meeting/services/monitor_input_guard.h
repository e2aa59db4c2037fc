#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace engine {
class PreferenceStore;
}

namespace app {

// The system's default capture endpoint while this computer publishes monitor audio: the audio
// track is captured from the default, so each source's microphone is made the default for a
// while. What the default was is kept, and written to the preference store before the first
// change, so that it is put back when the last such source stops, and at the next start when the
// client ended without doing so.
class MonitorInputGuard {
public:
    static constexpr auto kSavedInputKey = "meeting.monitor_saved_input";
    static constexpr auto kMadeInputsKey = "meeting.monitor_made_inputs";
    static constexpr auto kCaptureKind = "audioinput";

    // The host's audio endpoints (WindowsAudioDevices in the run).
    struct Endpoints {
        // The default capture endpoint; none when it cannot be read.
        std::function<QCoro::Task<std::optional<QString>>()> getDefaultInput;
        std::function<QCoro::Task<bool>(QString deviceId)> setDefaultInput;
    };

    MonitorInputGuard(Endpoints endpoints, std::shared_ptr<engine::PreferenceStore> prefs);

    // Makes |deviceId| the default, remembering the one before the first change.
    QCoro::Task<void> switchTo(QString deviceId);
    // Puts the remembered default back, unless the user chose another one meanwhile; forgets it
    // in every case. Nothing when nothing was switched.
    QCoro::Task<void> restore();
    bool hasSwitched() const { return !made_.isEmpty(); }

    // What an earlier run left switched, put back and cleared (at start-up).
    static QCoro::Task<void> restoreLeftOver(Endpoints endpoints,
                                             std::shared_ptr<engine::PreferenceStore> prefs);

private:
    QCoro::Task<void> persist();
    static QCoro::Task<void> restoreDefault(const Endpoints& endpoints,
                                            std::optional<QString> saved, QSet<QString> made);
    static QCoro::Task<void> forget(std::shared_ptr<engine::PreferenceStore> prefs);

    Endpoints endpoints_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::optional<QString> saved_;
    bool savedRead_ = false;
    QSet<QString> made_;
};

}  // namespace app
