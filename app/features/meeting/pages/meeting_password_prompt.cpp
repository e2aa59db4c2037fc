/*
 * Asks for a meeting password in a modal card and returns it as an optional. The card only emits
 * confirmed or cancelled; ask connects both to an overlay, stores the answer, finishes the overlay
 * and waits for its result. No value means the user gave none, which callers must tell apart from
 * an empty password.
 */
#include "features/meeting/pages/meeting_password_prompt.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "features/meeting/widgets/meeting_list/meeting_buttons.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

MeetingPasswordPrompt::MeetingPasswordPrompt(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingPasswordPrompt"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#meetingPasswordPrompt{background:white;border-radius:12px;}"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 16);
    l->setSpacing(14);
    auto* title = new PlainLabel(app::tr(QStringLiteral("meeting.passwordTitle")), this);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    l->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("meetingPasswordField"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(app::tr(QStringLiteral("meeting.passwordHint")));
    l->addWidget(field_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel_ = meeting_buttons::outlined(app::tr(QStringLiteral("common.cancel")), this);
    cancel_->setObjectName(QStringLiteral("meetingPasswordCancel"));
    confirm_ = meeting_buttons::filled(app::tr(QStringLiteral("common.confirm")), this);
    confirm_->setObjectName(QStringLiteral("meetingPasswordConfirm"));
    confirm_->setDefault(true);
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    l->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &MeetingPasswordPrompt::cancelled);
    // Spaces around the input are cut, so " 4321 " is sent as "4321". An empty field is still
    // confirmed, as an empty string.
    connect(confirm_, &QPushButton::clicked, this,
            [this] { emit confirmed(field_->text().trimmed()); });
    // Enter goes through the button's click, so both ways share one handler.
    connect(field_, &QLineEdit::returnPressed, confirm_, &QPushButton::click);
}

QCoro::Task<std::optional<QString>> MeetingPasswordPrompt::ask(QWidget* context) {
    auto* card = new MeetingPasswordPrompt;
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, card, kWidth, true);
    // Shared between the handler and this coroutine, so neither depends on the other's lifetime.
    auto result = std::make_shared<std::optional<QString>>();
    // The overlay is the receiver, so the connection ends with it.
    connect(card, &MeetingPasswordPrompt::confirmed, overlay,
            [overlay, result](const QString& password) {
                *result = password;
                // The password is stored first, because finishing may resume the coroutine that
                // reads it.
                overlay->finish(1);
            });
    connect(card, &MeetingPasswordPrompt::cancelled, overlay, [overlay] { overlay->finish(0); });
    overlay->open();
    card->field()->setFocus();
    // The future, not the overlay's signal: it also completes when the overlay goes with its
    // window.
    co_await overlay->result();
    // Still empty unless confirmed was emitted, so cancelling and closing look the same.
    co_return *result;
}

}  // namespace app
