/*
 * Lays out one participant as a row and turns clicks on it into signals. The constructor builds
 * the row once from a copy of the participant, asking participant_rules which host buttons belong
 * there, so changed data needs a new tile. The buttons report the member's id and a double click
 * reports the whole participant; the tile itself carries out none of these actions. The name is
 * the one flexible part, cut again at each resize from the full text in fullName_.
 */
#include "features/meeting/widgets/room/participant_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/meeting/widgets/room/drawer_action_button.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "features/meeting/widgets/room/participant_rules.h"
#include "features/meeting/widgets/room/role_badge.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr QRgb kMicGrey = 0xFF9E9E9E;

// The member's microphone: plain grey when on, crossed in red when off.
class MicIcon : public QWidget {
public:
    // The state is fixed at construction and also shows in the object name, so the two icons can
    // be told apart without looking at the drawing.
    MicIcon(bool on, QWidget* parent) : QWidget(parent), on_(on) {
        setObjectName(on ? QStringLiteral("participantMicOn")
                         : QStringLiteral("participantMicOff"));
        setFixedSize(ParticipantTile::kMicSize, ParticipantTile::kMicSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMeetingGlyph(p, rect(), on_ ? MeetingGlyph::mic : MeetingGlyph::micOff,
                          QColor(on_ ? kMicGrey : AppTheme::kError));
    }

private:
    bool on_;
};

}  // namespace

ParticipantTile::ParticipantTile(const ParticipantModel& participant, bool isMe, bool viewerIsHost,
                                 bool privateChat, QWidget* parent)
    : QWidget(parent), participant_(participant), isMe_(isMe), privateChat_(privateChat) {
    setObjectName(QStringLiteral("participantTile"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    // An empty URL is passed on as no URL at all, so the avatar is not asked to load an empty
    // address.
    row->addWidget(new AvatarWidget(participant.name,
                                    participant.avatarUrl.isEmpty()
                                        ? std::nullopt
                                        : std::optional<QString>(participant.avatarUrl),
                                    kAvatarSize, AvatarShape::circle, this));
    fullName_ =
        isMe ? app::tr(QStringLiteral("meeting.nameWithMe"), {participant.name}) : participant.name;
    name_ = new PlainLabel(this);
    name_->setObjectName(QStringLiteral("participantName"));
    name_->setStyleSheet(QStringLiteral("color:#222222;font-size:%1px;").arg(kNameSize));
    // The label's text must not influence its width. With a policy that follows the size hint,
    // each shortened text would ask for less room and the next cut would start from that smaller
    // width.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_->setMinimumWidth(24);
    // The tooltip carries the full name, which stays readable when the label shows it shortened.
    name_->setToolTip(plainToolTip(fullName_));
    row->addWidget(name_, 1);
    row->addWidget(new RoleBadge(participant.role, this), 0, Qt::AlignVCenter);
    // The test against 1 is the one hostButtons() uses for the mute button, so the icon and the
    // button agree.
    row->addWidget(new MicIcon(participant.micEnabled == 1, this));

    using participant_rules::HostButton;
    // Buttons are added in the order of the returned list. Those not in it keep their null
    // pointers, which is how the accessors report an absent button.
    for (HostButton button : participant_rules::hostButtons(viewerIsHost, participant, isMe)) {
        switch (button) {
            case HostButton::approve:
                approve_ =
                    new DrawerActionButton(app::tr(QStringLiteral("meeting.approve")),
                                           QColor(kApproveText), QColor(kApproveBackground), this);
                // The id is read from the tile's own copy at click time, so it does not depend on
                // the constructor's argument still being alive.
                connect(approve_, &QPushButton::clicked, this,
                        [this] { emit approveTapped(participant_.userId); });
                row->addWidget(approve_);
                break;
            case HostButton::mute:
                mute_ = new DrawerActionButton(app::tr(QStringLiteral("meeting.mute")),
                                               QColor(kMuteText), QColor(kMuteBackground), this);
                connect(mute_, &QPushButton::clicked, this,
                        [this] { emit muteTapped(participant_.userId); });
                row->addWidget(mute_);
                break;
            case HostButton::remove:
                remove_ =
                    new DrawerActionButton(app::tr(QStringLiteral("meeting.remove")),
                                           QColor(kRemoveText), QColor(kRemoveBackground), this);
                connect(remove_, &QPushButton::clicked, this,
                        [this] { emit removeTapped(participant_.userId, participant_.name); });
                row->addWidget(remove_);
                break;
        }
    }
    // The layout has not placed the label yet, so this first cut works with a provisional width;
    // resizeEvent() repeats it with the real one.
    elideName();
}

// Other mouse buttons, and rows without private chat, fall through to the default handling.
void ParticipantTile::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && privateChat_) {
        emit privateChatRequested(participant_);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// The row layout has already placed the label when this runs, so elideName() reads the new width.
void ParticipantTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideName();
}

// Starts from fullName_ and not from the label's text; otherwise a name once shortened could not
// grow back when the row widens.
void ParticipantTile::elideName() {
    name_->setText(
        name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, std::max(0, name_->width())));
}

}  // namespace app
