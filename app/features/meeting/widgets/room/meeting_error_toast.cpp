/*
 * Paints a translucent rounded panel behind a warning icon and a wrapping text label. The owner
 * sets the text first and then calls fit with the width available, since setText does not adjust
 * the size itself.
 */
#include "features/meeting/widgets/room/meeting_error_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr QRgb kFill = 0xE0000000;  // 88 % black
constexpr int kRadius = 8;
constexpr int kIconSize = 18;

class WarningIcon : public QWidget {
public:
    explicit WarningIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kIconSize, kIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMeetingGlyph(p, rect(), MeetingGlyph::errorOutline,
                          QColor::fromRgba(room_page::kWarning));
    }
};

}  // namespace

MeetingErrorToast::MeetingErrorToast(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingErrorToast"));
    // Clicks pass through the toast and its children to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(new WarningIcon(this), 0, Qt::AlignVCenter);
    label_ = new PlainLabel(this);
    label_->setObjectName(QStringLiteral("meetingErrorToastText"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setStyleSheet(QStringLiteral("color:white;font-size:13px;"));
    // The label takes all the width that the fixed-size icon leaves.
    row->addWidget(label_, 1);
}

void MeetingErrorToast::setText(const QString& text) {
    label_->setText(text);
}

QString MeetingErrorToast::text() const {
    return label_->text();
}

void MeetingErrorToast::fit(int maxWidth) {
    // The limit has to be set before adjustSize, because the resize is clamped to it.
    setMaximumWidth(maxWidth);
    adjustSize();
}

void MeetingErrorToast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgba(kFill));
    p.setPen(QPen(QColor::fromRgba(room_page::kWarning), 1));
    // A 1 pixel pen is centred on its path. At a width of 200 the inset path runs from 0.5 to
    // 199.5, so the border fills whole pixels and is not cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace app
