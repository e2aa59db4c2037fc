/*
 * Builds the password card and runs it as a modal question. ask() puts the card on an overlay,
 * opens it and suspends until the overlay's result is there; the card's two signals only store the
 * answer and finish the overlay. The answer travels beside the overlay's own result code, so an
 * empty password stays distinct from no answer.
 */
#include "features/im/pages/meeting_password_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

MeetingPasswordDialog::MeetingPasswordDialog(const QString& meetingTitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("meetingPasswordDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#meetingPasswordDialog{background:white;border-radius:12px;}"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 16);
    auto* title = new PlainLabel(QStringLiteral("加入会议：") + meetingTitle, this);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    title->setWordWrap(true);
    l->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("passwordField"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(QStringLiteral("请输入会议密码"));
    l->addWidget(field_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    join_ = new QPushButton(QStringLiteral("加入"), this);
    row->addWidget(cancel_);
    row->addWidget(join_);
    // Enter presses the focused button, as Space does.
    cancel_->setAutoDefault(true);
    join_->setAutoDefault(true);
    l->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &MeetingPasswordDialog::cancelled);
    connect(join_, &QPushButton::clicked, this, [this] { emit joined(field_->text()); });
    // Enter clicks the join button instead of emitting joined() itself, so both ways in read the
    // field at the same place.
    connect(field_, &QLineEdit::returnPressed, join_, &QPushButton::click);
}

QCoro::Task<std::optional<QString>> MeetingPasswordDialog::ask(QWidget* context,
                                                              QString meetingTitle) {
    auto* card = new MeetingPasswordDialog(meetingTitle);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, card, kWidth, true);
    // Shared with the handler below, so the slot it writes to exists even if this coroutine's
    // frame goes first. It starts without a value, which is the answer for every way out but
    // joining.
    auto result = std::make_shared<std::optional<QString>>();
    connect(card, &MeetingPasswordDialog::joined, overlay, [overlay, result](const QString& p) {
        *result = p;
        // Finishing lets the waiting coroutine go on, so the password has to be stored before
        // this.
        overlay->finish(1);
    });
    connect(card, &MeetingPasswordDialog::cancelled, overlay, [overlay] { overlay->finish(0); });
    overlay->open();
    card->field()->setFocus();
    // The future, not the overlay's signal: it also completes when the overlay goes with its
    // window.
    co_await overlay->result();
    std::optional<QString> out = *result;
    co_return out;
}

}  // namespace app
