#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

#include "engine/state/consumer_widget.h"

namespace engine {
class PreferenceStore;
}

class QLabel;

namespace app {

class SettingsPageFrame;
class SettingsSwitch;

// The general settings of the profile sheet: the message-sound switch, written at once to
// "settings_msg_sound" (which the notification service reads).
class GeneralSettingsPage : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr auto kMessageSoundKey = "settings_msg_sound";
    // The process's preference store, or none while it is not open.
    using PreferenceSource = std::function<std::shared_ptr<engine::PreferenceStore>()>;

    explicit GeneralSettingsPage(engine::ProviderContainer& container,
                                 PreferenceSource preferences = {}, QWidget* parent = nullptr);

    bool msgSound() const { return msgSound_; }
    SettingsSwitch* soundSwitch() const { return switch_; }
    SettingsPageFrame* frame() const { return frame_; }

signals:
    void closeRequested();

private:
    void applyTexts();
    // Takes the store when it is there; the switch follows its value.
    void fetchPreferences();
    void toggle(bool on);
    QCoro::Task<void> write(bool on);

    PreferenceSource source_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    bool msgSound_ = false;
    SettingsPageFrame* frame_;
    SettingsSwitch* switch_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace app
