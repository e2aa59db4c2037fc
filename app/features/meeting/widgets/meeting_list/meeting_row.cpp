/*
 * Lays a meeting out as one horizontal line: an icon box, the title above a time line, then up to
 * three buttons. The caller decides which buttons exist by the callbacks it sets, and the camera
 * button also depends on the meeting's status. Clock times come from MeetingCard::timeStr, so rows
 * and cards write them alike. The content is set once, in the constructor.
 */
#include "features/meeting/widgets/meeting_list/meeting_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/meeting/widgets/meeting_list/meeting_buttons.h"
#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
// As many characters as a real "HH:mm" time.
const QString kNoEnd = QStringLiteral("--:--");
const QString kCodeGap = QStringLiteral("   ");
}  // namespace

// A meeting from 09:05 with no end and the code 123 gives "09:05 ~ --:--   123". Only clock times
// appear, so an end on a later day looks like one on the same day.
QString MeetingRow::timeLine(const MeetingModel& meeting) {
    const QString end = meeting.endAt ? MeetingCard::timeStr(*meeting.endAt) : kNoEnd;
    return MeetingCard::timeStr(meeting.startAt) + QStringLiteral(" ~ ") + end + kCodeGap +
           meeting.code;
}

MeetingRow::MeetingRow(const MeetingModel& meeting, Actions actions, QWidget* parent)
    : QFrame(parent), meeting_(meeting) {
    setObjectName(QStringLiteral("meetingRow"));
    setStyleSheet(QStringLiteral("#meetingRow{background:white;border:1px solid %1;"
                                 "border-radius:10px;}")
                      .arg(QColor::fromRgba(AppTheme::kDivider).name()));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(14, 10, 14, 10);
    l->setSpacing(12);

    auto* icon = new PlainLabel(this);
    // The box is fixed and the glyph centred in it, so the tinted square keeps its size whatever
    // the row's height.
    icon->setFixedSize(kIconBox, kIconBox);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;")
                            .arg(QColor::fromRgba(kIconTint).name()));
    icon->setPixmap(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::videoCamera, kIconSize,
                                       QColor::fromRgba(AppTheme::kPrimary))
                        .pixmap(kIconSize, kIconSize));
    l->addWidget(icon);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QFont titleFont = font();
    titleFont.setPixelSize(kTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new ElidedLabel(meeting.title, titleFont, QColor::fromRgba(AppTheme::kTextPrimary),
                                  Qt::AlignLeft | Qt::AlignVCenter, this);
    // A long title is fitted to the width that is left instead of pushing the buttons out.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(title);
    auto* line = new PlainLabel(timeLine(meeting), this);
    line->setObjectName(QStringLiteral("meetingRowTime"));
    line->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    text->addWidget(line);
    // Only the text column stretches, which holds the buttons at the right edge.
    l->addLayout(text, 1);

    // Calling an empty std::function throws, so a button is made only where there is a callback to
    // run.
    if (actions.onSecondary) {
        secondary_ = meeting_buttons::outlined(actions.secondaryLabel, this);
        secondary_->setObjectName(QStringLiteral("meetingRowSecondary"));
        connect(secondary_, &QPushButton::clicked, this,
                [f = actions.onSecondary] { f(); });
        l->addWidget(secondary_);
    }
    const bool open = meeting.status == meeting_status::kScheduled ||
                      meeting.status == meeting_status::kInProgress;
    // This button needs both its callback and a scheduled or ongoing meeting; for other statuses
    // camera_ is not set here.
    if (actions.onAddCameraSource && open) {
        camera_ = meeting_buttons::outlined(app::tr(QStringLiteral("meeting.monitorSource")), this,
                                            true, MeetingTabGlyph::Kind::monitor);
        camera_->setObjectName(QStringLiteral("meetingRowCameraSource"));
        // The meeting is captured by value, because the constructor's reference may no longer be
        // valid when the click comes.
        connect(camera_, &QPushButton::clicked, this,
                [f = actions.onAddCameraSource, meeting] { f(meeting); });
        l->addWidget(camera_);
    }
    // The status plays no part here: a caller that wants no primary button leaves onPrimary empty.
    if (actions.onPrimary) {
        primary_ = meeting_buttons::filled(actions.primaryLabel, this);
        primary_->setObjectName(QStringLiteral("meetingRowPrimary"));
        connect(primary_, &QPushButton::clicked, this, [f = actions.onPrimary] { f(); });
        l->addWidget(primary_);
    }
}

}  // namespace app
