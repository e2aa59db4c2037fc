/*
 * Floats one message at a time over the bottom of its parent and hides it when a single timer runs
 * out. showText() replaces the text, the button and the stored action together, then places the
 * notice and restarts the timer. An event filter on the parent places it again when the parent is
 * resized while the notice is visible.
 */
#include "features/meeting/widgets/invite/meeting_share_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "shared/widgets/plain_label.h"

namespace app {

MeetingShareNotice::MeetingShareNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingShareNotice"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#meetingShareNotice{background:%1;border-radius:6px;}"
                                 "#meetingShareNotice QLabel{color:white;font-size:13px;}"
                                 "#meetingShareNotice QPushButton{color:%2;background:transparent;"
                                 "border:none;font-size:13px;font-weight:600;}")
                      .arg(QColor::fromRgba(kBackground).name(QColor::HexArgb),
                           QColor::fromRgba(kActionColor).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    label_ = new PlainLabel(this);
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("noticeAction"));
    action_->setCursor(Qt::PointingHandCursor);
    action_->hide();
    connect(action_, &QPushButton::clicked, this, [this] {
        hide();
        // A copy is run because the action may call showText(), which replaces run_ and would
        // destroy the function while it executes. An empty function is skipped.
        if (auto run = run_) run();
    });
    row->addWidget(action_);
    hide_.setSingleShot(true);
    connect(&hide_, &QTimer::timeout, this, &QWidget::hide);
    if (parent) parent->installEventFilter(this);
    hide();
}

void MeetingShareNotice::showText(const QString& text, int ms, const QString& actionLabel,
                                  std::function<void()> action) {
    label_->setText(text);
    run_ = std::move(action);
    action_->setText(actionLabel);
    action_->setVisible(!actionLabel.isEmpty());
    place();
    show();
    // Siblings created after the notice would otherwise be drawn over it.
    raise();
    // Starting a running timer restarts it, so a second message gets its full time and not the
    // rest of the first one's.
    hide_.start(ms);
}

QString MeetingShareNotice::text() const {
    return label_->text();
}

bool MeetingShareNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void MeetingShareNotice::place() {
    QWidget* p = parentWidget();
    if (!p) return;
    // Keeps 16 pixels free on each side within 120 to 420: a parent 400 wide gives 368, one 1000
    // wide gives 420. The width is fixed before adjustSize() so that the height fits the text as
    // wrapped at that width.
    setFixedWidth(qMax(120, qMin(kMaxWidth, p->width() - 32)));
    adjustSize();
    move((p->width() - width()) / 2, p->height() - height() - kBottomMargin);
}

}  // namespace app
