/*
 * Shows a hand glyph and one line of text on a dark, outlined pill that is as wide as its text
 * needs, up to a limit. The owner calls setName for each new person, after which the widget has a
 * new size and may need placing again. A tap is only reported through tapped; the banner does not
 * hide itself.
 */
#include "features/meeting/widgets/room/hand_raise_banner.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/i18n/i18n.h"
#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "shared/widgets/elided_label.h"

namespace app {

namespace {

constexpr QRgb kFill = 0xDE000000;  // 87 % black
constexpr qreal kOutline = 1.5;
constexpr int kIconSize = 20;
constexpr int kShadow = 4;

class HandIcon : public QWidget {
public:
    explicit HandIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kIconSize, kIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMeetingGlyph(p, rect(), MeetingGlyph::handFilled, QColor::fromRgba(room_page::kWarning));
    }
};

}  // namespace

HandRaiseBanner::HandRaiseBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingHandBanner"));
    setCursor(Qt::PointingHandCursor);
    // The pill is kHeight tall and the shadow needs room above and below: 40 + 2 * 4 = 48.
    setFixedHeight(kHeight + 2 * kShadow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kShadow + 14, kShadow, kShadow + 16, kShadow);
    row->setSpacing(8);
    row->addWidget(new HandIcon(this));
    QFont font;
    font.setPixelSize(14);
    label_ = new ElidedLabel(QString(), font, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, this);
    label_->setMaximumWidth(kTextMaxWidth);
    row->addWidget(label_);
}

void HandRaiseBanner::setName(const QString& name) {
    label_->setText(app::tr(QStringLiteral("meeting.handRaisedToast"), {name}));
    // The label takes the width of its text up to kTextMaxWidth: a 150 px text gives 150, a 300 px
    // one gives 220. adjustSize then fits the banner around it, so a short name after a long one
    // leaves no gap.
    label_->setFixedWidth(std::min(kTextMaxWidth, label_->sizeHint().width()));
    adjustSize();
}

QString HandRaiseBanner::text() const {
    return label_->text();
}

void HandRaiseBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    const qreal radius = pill.height() / 2;
    // Widest layer first; the overlaps darken the shadow towards the pill. The radius grows with i
    // to keep the curves parallel.
    for (int i = kShadow; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(pill.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    p.setBrush(QColor::fromRgba(kFill));
    p.setPen(QPen(QColor::fromRgba(room_page::kWarning), kOutline));
    // A pen is centred on its path, so the path moves in by half the pen, 0.75 px, to keep the
    // outline within the pill.
    p.drawRoundedRect(pill.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2),
                      radius, radius);
}

void HandRaiseBanner::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still be over the banner, so sliding off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

}  // namespace app
