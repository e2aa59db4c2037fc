/*
 * Draws a tab header with a label, a count badge and an underline, and emits clicked for a mouse
 * click or a tap key. It does not activate itself: the owner answers clicked by calling
 * setActive() on its tabs, which keeps exactly one underlined.
 */
#include "features/meeting/widgets/recordings/recording_share_tab.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kLabelSize = 15;
constexpr int kBarWidth = 24;
constexpr int kBarHeight = 3;
constexpr qreal kFocusRadius = 6;

}  // namespace

RecordingShareTab::RecordingShareTab(QString label, QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets both the Tab key and a click give focus, which the key handling and the
    // focus frame depend on.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // This stretch and the one after the badge keep label and badge centred together, also when
    // the badge appears.
    row->addStretch(1);
    label_ = new PlainLabel(std::move(label), this);
    row->addWidget(label_);
    badge_ = new PlainLabel(this);
    badge_->setObjectName(QStringLiteral("shareTabBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    // The minimum width is twice the corner radius of 9, so a single digit still gets fully
    // rounded ends.
    badge_->setMinimumWidth(18);
    badge_->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:9px;"
                                         "padding:0px 5px;font-size:11px;")
                              .arg(QColor::fromRgba(AppTheme::kPrimary).name()));
    badge_->hide();
    row->addWidget(badge_);
    row->addStretch(1);
    column->addLayout(row);
    bar_ = new QWidget(this);
    bar_->setFixedSize(kBarWidth, kBarHeight);
    bar_->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    // Sets the first style sheets, so the label and the bar must exist by now.
    setActive(false);
}

void RecordingShareTab::setActive(bool active) {
    active_ = active;
    const QRgb color = active ? AppTheme::kPrimary : AppTheme::kTextTertiary;
    label_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;")
                              .arg(QColor::fromRgba(color).name())
                              .arg(kLabelSize)
                              .arg(active ? 700 : 400));
    // The bar of an inactive tab turns transparent and is not hidden, so it keeps its space and
    // the label does not jump.
    bar_->setStyleSheet(QStringLiteral("background:%1;border-radius:1px;")
                            .arg(active ? QColor::fromRgba(AppTheme::kPrimary).name()
                                        : QStringLiteral("transparent")));
}

// At zero the badge is hidden though its text becomes "0"; badgeText() then returns an empty
// string.
void RecordingShareTab::setCount(int count) {
    badge_->setText(QString::number(count));
    badge_->setVisible(count > 0);
}

QString RecordingShareTab::badgeText() const {
    // Visibility is asked relative to the tab, so the answer is right even before the dialog is on
    // screen, when isVisible() would be false.
    return badge_->isVisibleTo(const_cast<RecordingShareTab*>(this)) ? badge_->text() : QString();
}

// The tab keeps its clicks: none reaches the barrier of the dialog's overlay.
void RecordingShareTab::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void RecordingShareTab::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Releasing outside the tab cancels the click, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) emit clicked();
}

void RecordingShareTab::keyPressEvent(QKeyEvent* event) {
    if (KeyboardTap::isTapKey(*event)) {
        // A held key clicks once. Its repeats are still swallowed by the return below, so they do
        // not travel on to the parent.
        if (!event->isAutoRepeat()) emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordingShareTab::paintEvent(QPaintEvent*) {
    // QWidget repaints a focusable widget when focus comes or goes, so the frame needs no update
    // call of its own.
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KeyboardTap::paintFrame(p, rect(), kFocusRadius);
}

}  // namespace app
