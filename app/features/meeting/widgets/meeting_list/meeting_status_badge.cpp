/*
 * Turns a meeting's status number into a small coloured chip. The constructor asks style() for a
 * text key and two colours, translates the key and writes the colours into a style sheet. This
 * happens once, so the badge does not follow later changes to the meeting it was given.
 */
#include "features/meeting/widgets/meeting_list/meeting_status_badge.h"

#include "core/i18n/i18n.h"

namespace app {

namespace {
constexpr int kFontSize = 11;
constexpr int kPaddingH = 6;
constexpr int kPaddingV = 1;
constexpr int kRadius = 8;
}  // namespace

MeetingStatusBadge::Style MeetingStatusBadge::style(int status) {
    switch (status) {
    case meeting_status::kScheduled:
        return {QStringLiteral("meeting.statusUpcoming"), kUpcomingBackground, kUpcomingText};
    case meeting_status::kInProgress:
        return {QStringLiteral("meeting.statusOngoing"), kOngoingBackground, kOngoingText};
    case meeting_status::kCancelled:
        return {QStringLiteral("meeting.statusCancelled"), kClosedBackground, kClosedText};
    default:
        return {QStringLiteral("meeting.statusEnded"), kClosedBackground, kClosedText};
    }
}

MeetingStatusBadge::MeetingStatusBadge(const MeetingModel& meeting, QWidget* parent)
    : PlainLabel(parent) {
    setObjectName(QStringLiteral("meetingStatusBadge"));
    const Style s = style(meeting.status);
    setText(app::tr(s.textKey));
    // QColor::name() drops the alpha byte, so 0xFFE8F0FF becomes "#e8f0ff". The two-argument arg()
    // fills %1 and %2 together, then each later arg() fills the lowest number left, so their order
    // must match the sheet.
    setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;font-size:%3px;padding:%4px %5px;"
                                 "border-radius:%6px;}")
                      .arg(QColor::fromRgba(s.background).name(),
                           QColor::fromRgba(s.foreground).name())
                      .arg(kFontSize)
                      .arg(kPaddingV)
                      .arg(kPaddingH)
                      .arg(kRadius));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace app
