/*
 * Shows a strip with an arrow, the quoted text and a close button. setQuoted() keeps the whole
 * translated text in full_, which text() returns, and displays a flattened copy. A click on the
 * button only emits closeRequested(): the bar neither hides nor clears itself, so the receiver of
 * the signal has to do that.
 */
#include "features/im/widgets/reply_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "core/i18n/i18n.h"
#include "shared/widgets/plain_label.h"

namespace app {

ReplyBar::ReplyBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("replyBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#replyBar{background:#F2F3F5;border-top:1px solid #E5E6EB;}"));
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 8, 0);
    auto* icon = new PlainLabel(QStringLiteral("\u21A9"), this);
    icon->setStyleSheet(QStringLiteral("color:#2F6BFF;font-size:16px;"));
    layout->addWidget(icon);
    label_ = new PlainLabel(this);
    label_->setStyleSheet(QStringLiteral("color:#666666;font-size:13px;"));
    // With the width hint ignored, a long quote is clipped at the space available instead of
    // forcing the bar wider.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("replyClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(close_);
    connect(close_, &QToolButton::clicked, this, &ReplyBar::closeRequested);
}

void ReplyBar::setQuoted(const QString& quoted) {
    full_ = app::tr(QStringLiteral("im.replyQuote"), {quoted});
    // Line breaks become spaces, since the bar has a fixed height; the tooltip is made from the
    // text before flattening.
    label_->setText(full_.simplified());
    label_->setToolTip(plainToolTip(full_));
}

QString ReplyBar::text() const { return full_; }

}  // namespace app
