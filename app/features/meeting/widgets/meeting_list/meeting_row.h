#pragma once

#include <QFrame>
#include <QString>
#include <functional>

#include "features/meeting/models/meeting_model.h"

class QPushButton;

namespace app {

// One meeting of the wide meetings list: an icon, the title over "start ~ end   code", and the
// buttons it is given (the camera-source one only for an upcoming or ongoing meeting).
class MeetingRow : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onPrimary{};
        std::function<void()> onSecondary{};
        std::function<void(const MeetingModel&)> onAddCameraSource{};
        QString primaryLabel{};
        QString secondaryLabel{};
    };

    static constexpr int kIconBox = 40;
    static constexpr int kIconSize = 22;
    static constexpr QRgb kIconTint = 0xFFE8F0FF;
    static constexpr int kTitleSize = 15;

    MeetingRow(const MeetingModel& meeting, Actions actions, QWidget* parent = nullptr);

    // "09:00 ~ 10:30   123456789" in local time; "--:--" stands for a missing end.
    static QString timeLine(const MeetingModel& meeting);

    const MeetingModel& meeting() const { return meeting_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* secondaryButton() const { return secondary_; }
    QPushButton* cameraSourceButton() const { return camera_; }

private:
    MeetingModel meeting_;
    QPushButton* primary_ = nullptr;
    QPushButton* secondary_ = nullptr;
    QPushButton* camera_ = nullptr;
};

}  // namespace app
