#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "engine/state/consumer_widget.h"

namespace engine {
class PreferenceStore;
}

class QLabel;
class QVBoxLayout;

namespace app {

class SettingsPageFrame;
class SettingsSwitch;

// The notification preferences: each switch is written at once under its own key, which the
// notification service reads when a message arrives.
class NotificationSettingsPage : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr auto kMsgKey = "notify_msg";
    static constexpr auto kMsgSoundKey = "notify_msg_sound";
    // Kept for the platforms that can vibrate; a desktop has no row for it.
    static constexpr auto kMsgVibrateKey = "notify_msg_vibrate";
    static constexpr auto kShowDetailKey = "notify_show_detail";
    static constexpr auto kMeetingKey = "notify_meeting";
    static constexpr auto kMeetingRemindKey = "notify_meeting_remind";
    static constexpr auto kNightQuietKey = "notify_night_quiet";
    static constexpr int kSectionGap = 12;
    static constexpr qreal kDisabledOpacity = 0.45;

    using PreferenceSource = std::function<std::shared_ptr<engine::PreferenceStore>()>;

    explicit NotificationSettingsPage(engine::ProviderContainer& container,
                                      PreferenceSource preferences = {}, QWidget* parent = nullptr);

    // The key's value as shown; its default before the store was read.
    bool value(const QString& key) const;
    // The switch for |key|; null for a key without a row.
    SettingsSwitch* switchFor(const QString& key) const;
    static bool defaultFor(const QString& key);

private:
    struct Row {
        const char* key;
        const char* titleKey;
        const char* subtitleKey;  // null: none
        const char* parentKey;    // null: always enabled
    };
    void addSection(QVBoxLayout* column, const char* headingKey, std::initializer_list<Row> rows);
    void _loadSettings();
    void _set(const QString& key, bool value);
    QCoro::Task<void> write(QString key, bool value);
    void refresh();

    PreferenceSource source_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    SettingsPageFrame* frame_;
    QHash<QString, bool> values_;
    QHash<QString, SettingsSwitch*> switches_;
    QHash<QString, QString> parents_;
};

}  // namespace app
