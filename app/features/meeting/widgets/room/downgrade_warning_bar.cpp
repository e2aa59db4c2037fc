/*
 * Lays out a timer glyph, a fixed title, a countdown line and a button in one row, and paints the
 * rounded, shadowed bar behind them. The bar runs no clock: its owner calls setRemaining for each
 * new number of seconds, and the countdown line is empty until the first call. A click on the
 * button only passes on as keepSpeaking; hiding the bar is left to whoever listens.
 */
#include "features/meeting/widgets/room/downgrade_warning_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kRadius = 10;
// Pixels left free on each side of the painted bar for its shadow. The layout margins and
// paintEvent both build on it, so the contents stay in place inside the bar when it changes.
constexpr int kShadow = 4;
constexpr int kIconSize = 24;

class TimerIcon : public QWidget {
public:
    explicit TimerIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kIconSize, kIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMeetingGlyph(p, rect(), MeetingGlyph::timer, Qt::white);
    }
};

}  // namespace

DowngradeWarningBar::DowngradeWarningBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingDowngradeWarning"));
    auto* row = new QHBoxLayout(this);
    // Margins count from the widget's edge, so the shadow is added: 4 + 14 = 18 on the left puts
    // the icon 14 px inside the painted bar.
    row->setContentsMargins(kShadow + 14, kShadow + 10, kShadow + 12, kShadow + 10);
    row->setSpacing(12);
    row->addWidget(new TimerIcon(this), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* title = new PlainLabel(QStringLiteral("您长时间未发言，即将退出发言"), this);
    title->setStyleSheet(QStringLiteral("color:white;font-size:14px;font-weight:bold;"));
    lines->addWidget(title);
    countdown_ = new PlainLabel(this);
    countdown_->setObjectName(QStringLiteral("meetingDowngradeCountdown"));
    countdown_->setStyleSheet(QStringLiteral("color:white;font-size:13px;"));
    lines->addWidget(countdown_);
    // The stretch gives spare width to the text, which keeps the button at the right end.
    row->addLayout(lines, 1);
    keep_ = new QPushButton(QStringLiteral("继续发言"), this);
    keep_->setObjectName(QStringLiteral("meetingKeepSpeaking"));
    keep_->setCursor(Qt::PointingHandCursor);
    keep_->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:%1;border:none;border-radius:6px;"
                       "padding:6px 14px;font-size:13px;font-weight:bold;}")
            .arg(QColor::fromRgba(room_page::kWarning).name()));
    connect(keep_, &QPushButton::clicked, this, &DowngradeWarningBar::keepSpeaking);
    row->addWidget(keep_, 0, Qt::AlignVCenter);
}

void DowngradeWarningBar::setRemaining(int seconds) {
    countdown_->setText(QString::number(seconds) + QStringLiteral("秒后自动转为观看模式"));
}

QString DowngradeWarningBar::countdownText() const {
    return countdown_->text();
}

void DowngradeWarningBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    p.setPen(Qt::NoPen);
    // Layers go from widest to narrowest and overlap, so the shadow darkens towards the bar. Each
    // is shifted 2 px down: at i = 4 it reaches 2 px above the bar, yet 4 px to each side.
    for (int i = kShadow; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 16));
        p.drawRoundedRect(bar.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
    }
    p.setBrush(QColor::fromRgba(room_page::kWarning));
    p.drawRoundedRect(bar, kRadius, kRadius);
}

}  // namespace app
