#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>
#include <functional>

#include "features/meeting/models/meeting_model.h"

class QPushButton;

namespace app {

// One meeting of the narrow meetings list: title with status chip, lock and recording marks,
// time, people and code lines, and the invite and join buttons of an ongoing or upcoming meeting.
class MeetingCard : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onJoin{};
        std::function<void()> onShare{};
        std::function<void(const MeetingModel&)> onAddCameraSource{};
    };

    static constexpr QRgb kOngoingBorder = 0xFF10B981;
    static constexpr QRgb kBorder = 0xFFE5E6EB;
    static constexpr QRgb kRecordingDot = 0xFFF56C6C;
    static constexpr int kRadius = 12;
    static constexpr int kTitleSize = 15;
    static constexpr int kMarkSize = 14;
    static constexpr int kRecordingDotSize = 10;

    MeetingCard(const MeetingModel& meeting, Actions actions, QWidget* parent = nullptr);

    const MeetingModel& meeting() const { return meeting_; }
    // Null when the card offers no such button.
    QPushButton* joinButton() const { return join_; }
    QPushButton* inviteButton() const { return invite_; }

    // The card's time line, in this computer's local time: an ended meeting's duration
    // ("meeting.duration"; the start date when it lasted under a second), an ongoing one's actual
    // start ("meeting.ongoingSince"), else the planned start's date and time. |now| ends a
    // duration without an actual end.
    static QString formatTime(const MeetingModel& meeting, const QDateTime& now);
    // "09:05": hour (0 to 23) and minute with two digits each, local time.
    static QString timeStr(const QDateTime& instant);
    // The "meeting.dateMd" text of the local month and day, without leading zeros.
    static QString dateStr(const QDateTime& instant);
    // H:MM:SS from one hour on, MM:SS below.
    static QString durationValue(qint64 seconds);

private:
    MeetingModel meeting_;
    QPushButton* join_ = nullptr;
    QPushButton* invite_ = nullptr;
};

}  // namespace app
