#pragma once

#include <QColor>
#include <QString>

#include "features/meeting/models/meeting_model.h"
#include "shared/widgets/plain_label.h"

namespace app {

// The small status chip beside a meeting card's title.
class MeetingStatusBadge : public PlainLabel {
    Q_OBJECT
public:
    struct Style {
        QString textKey;
        QRgb background;
        QRgb foreground;

        friend bool operator==(const Style&, const Style&) = default;
    };

    static constexpr QRgb kUpcomingBackground = 0xFFE8F0FF;
    static constexpr QRgb kUpcomingText = 0xFF2F6BFF;
    static constexpr QRgb kOngoingBackground = 0xFFDCFCE7;
    static constexpr QRgb kOngoingText = 0xFF10B981;
    static constexpr QRgb kClosedBackground = 0xFFEFF1F4;  // ended, cancelled, unknown
    static constexpr QRgb kClosedText = 0xFF999999;

    explicit MeetingStatusBadge(const MeetingModel& meeting, QWidget* parent = nullptr);

    // Every status other than upcoming, ongoing and cancelled reads as ended.
    static Style style(int status);
};

}  // namespace app
