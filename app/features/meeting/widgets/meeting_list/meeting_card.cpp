/*
 * Builds a meeting's card once, from top to bottom, and keeps a copy of the model. The static
 * helpers turn instants and durations into text, and formatTime picks among them by the meeting's
 * status. Nothing here updates a finished card, so a changed meeting needs a new one. The buttons
 * do no work of their own and just run the caller's callbacks.
 */
#include "features/meeting/widgets/meeting_list/meeting_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/utils/time_format.h"
#include "shared/widgets/elided_label.h"
#include "features/meeting/widgets/meeting_list/meeting_buttons.h"
#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"
#include "features/meeting/widgets/meeting_list/meeting_info_row.h"
#include "features/meeting/widgets/meeting_list/meeting_status_badge.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerMinute = 60;

// Pads to at least two digits and never cuts: 5 gives "05", 12 stays "12".
QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QLabel* mark(MeetingTabGlyph::Kind kind, int size, QRgb colour, QWidget* parent) {
    auto* label = new PlainLabel(parent);
    label->setPixmap(MeetingTabGlyph::icon(kind, size, QColor::fromRgba(colour)).pixmap(size, size));
    return label;
}
}  // namespace

QString MeetingCard::timeStr(const QDateTime& instant) {
    return time_format::formatLocal(instant, u"HH:mm");
}

QString MeetingCard::dateStr(const QDateTime& instant) {
    // The date is taken after the change to local time, as the day can differ: 23:30 UTC is
    // already the next day at UTC+8.
    const QDate day = time_format::toLocal(instant).date();
    return app::tr(QStringLiteral("meeting.dateMd"), {day.month(), day.day()});
}

// 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds, so "1:02:05"; 125 seconds give
// "02:05". The seconds need no hour step, because an hour is a whole number of minutes.
QString MeetingCard::durationValue(qint64 seconds) {
    const qint64 h = seconds / kSecondsPerHour;
    const qint64 m = (seconds % kSecondsPerHour) / kSecondsPerMinute;
    const qint64 s = seconds % kSecondsPerMinute;
    const QString hours = h >= 1 ? QString::number(h) + u':' : QString();
    return hours + twoDigits(m) + u':' + twoDigits(s);
}

QString MeetingCard::formatTime(const MeetingModel& meeting, const QDateTime& now) {
    if (meeting.status == meeting_status::kEnded) {
        const qint64 d = meeting.durationSeconds(now);
        if (d < 1) return dateStr(meeting.startAt);
        return app::tr(QStringLiteral("meeting.duration"), {durationValue(d)});
    }
    // The actual start must be there before it is dereferenced; an ongoing meeting without one
    // falls through to the planned start.
    if (meeting.status == meeting_status::kInProgress && meeting.actualStartAt)
        return app::tr(QStringLiteral("meeting.ongoingSince"), {timeStr(*meeting.actualStartAt)});
    return dateStr(meeting.startAt) + u' ' + timeStr(meeting.startAt);
}

MeetingCard::MeetingCard(const MeetingModel& meeting, Actions actions, QWidget* parent)
    : QFrame(parent), meeting_(meeting) {
    setObjectName(QStringLiteral("meetingCard"));
    const bool ongoing = meeting.status == meeting_status::kInProgress;
    // The selector names this object, so the border and background stay off the child labels,
    // which are QFrames too.
    setStyleSheet(QStringLiteral("#meetingCard{background:white;border:1px solid %1;"
                                 "border-radius:%2px;}")
                      .arg(QColor::fromRgba(ongoing ? kOngoingBorder : kBorder).name())
                      .arg(kRadius));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QFont titleFont = font();
    titleFont.setPixelSize(kTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new ElidedLabel(meeting.title, titleFont, QColor::fromRgba(AppTheme::kTextPrimary),
                                  Qt::AlignLeft | Qt::AlignVCenter, this);
    title->setObjectName(QStringLiteral("meetingCardTitle"));
    // Ignoring the width hint keeps a long title from widening the card; with the stretch of 1 it
    // gets just the room that the badge and marks leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(title, 1);
    top->addWidget(new MeetingStatusBadge(meeting, this));
    // Only the value 1 counts as yes, here and for the recording mark.
    if (meeting.hasPassword == 1) {
        QLabel* lock = mark(MeetingTabGlyph::Kind::lock, kMarkSize, AppTheme::kTextTertiary, this);
        lock->setObjectName(QStringLiteral("meetingCardLock"));
        top->addWidget(lock);
    }
    if (meeting.recording == 1) {
        QLabel* dot = mark(MeetingTabGlyph::Kind::dot, kRecordingDotSize, kRecordingDot, this);
        dot->setObjectName(QStringLiteral("meetingCardRecording"));
        top->addWidget(dot);
    }
    l->addLayout(top);

    // The clock is read once, while the card is built, and formatTime uses it just for ended
    // meetings.
    auto* time = new MeetingInfoRow(MeetingTabGlyph::Kind::clock,
                                    formatTime(meeting, QDateTime::currentDateTimeUtc()), this);
    time->setObjectName(QStringLiteral("meetingCardTime"));
    l->addWidget(time);
    // A count of zero leaves the line out.
    if (meeting.participantCount > 0) {
        auto* people = new MeetingInfoRow(
            MeetingTabGlyph::Kind::people,
            app::tr(QStringLiteral("meeting.peopleCount"), {meeting.participantCount}), this);
        people->setObjectName(QStringLiteral("meetingCardPeople"));
        l->addWidget(people);
    }
    auto* code = new MeetingInfoRow(MeetingTabGlyph::Kind::videoCamera,
                                    app::tr(QStringLiteral("meeting.codeLabel"), {meeting.code}),
                                    this);
    code->setObjectName(QStringLiteral("meetingCardCode"));
    l->addWidget(code);

    const bool open = ongoing || meeting.status == meeting_status::kScheduled;
    // onJoin governs the whole button line: without it, or once the meeting is no longer open,
    // onShare alone brings no invite button, and both button pointers stay null.
    if (actions.onJoin && open) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        if (actions.onShare) {
            invite_ = meeting_buttons::outlined(app::tr(QStringLiteral("meeting.inviteJoin")), this,
                                                false, MeetingTabGlyph::Kind::personAdd);
            invite_->setObjectName(QStringLiteral("meetingCardInvite"));
            // The lambda holds its own copy of the callback, since |actions| is gone when the
            // constructor returns. With the card as context, the connection ends when the card is
            // destroyed.
            connect(invite_, &QPushButton::clicked, this, [onShare = actions.onShare] { onShare(); });
            buttons->addWidget(invite_);
        }
        join_ = meeting_buttons::filled(app::tr(QStringLiteral("meeting.join")), this);
        join_->setObjectName(QStringLiteral("meetingCardJoin"));
        connect(join_, &QPushButton::clicked, this, [onJoin = actions.onJoin] { onJoin(); });
        buttons->addWidget(join_);
        l->addLayout(buttons);
    }
}

}  // namespace app
