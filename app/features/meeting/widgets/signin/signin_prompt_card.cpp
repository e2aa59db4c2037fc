/*
 * Shows a card with a title, a prompt and one button, and lets one sign-in be under way at a time.
 * A press sets pending_ and emits submitted(); the card does not clear that state itself, so the
 * owner has to call setPending(false) once the answer is in, or the button stays disabled.
 * Keyboard focus moves between the button and the card along with that state.
 */
#include "features/meeting/widgets/signin/signin_prompt_card.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "features/meeting/pages/meeting_room_page_rules.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kRadius = 12;
}

SigninPromptCard::SigninPromptCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingSigninPrompt"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto* title = new PlainLabel(app::tr(QStringLiteral("meeting.signinTitle")), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:#222222;font-size:16px;font-weight:bold;"));
    column->addWidget(title);
    auto* prompt = new PlainLabel(app::tr(QStringLiteral("meeting.signinPrompt")), this);
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    prompt->setStyleSheet(QStringLiteral("color:#888888;font-size:13px;"));
    column->addWidget(prompt);
    column->addSpacing(6);
    signin_ = new QPushButton(app::tr(QStringLiteral("meeting.signin")), this);
    signin_->setObjectName(QStringLiteral("meetingSigninSubmit"));
    signin_->setCursor(Qt::PointingHandCursor);
    signin_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                       "padding:8px 0;font-size:14px;}QPushButton:disabled{background:#9DB8FF;}"
                       "QPushButton:focus{border:2px solid #1A4FD6;}")
            .arg(QColor::fromRgba(room_page::kAccent).name()));
    connect(signin_, &QPushButton::clicked, this, [this] {
        if (pending_) return;
        // Set before the signal: a directly connected slot may answer at once with
        // setPending(false), and setting it afterwards would undo that and leave the button
        // disabled.
        setPending(true);
        emit submitted();
    });
    column->addWidget(signin_);
}

void SigninPromptCard::setPending(bool pending) {
    pending_ = pending;
    // A focused button that is disabled hands the keyboard on along the window's chain, out of
    // the room: the card holds it while the sign-in is on its way and gives it back for another
    // press.
    if (pending && signin_->hasFocus()) setFocus(Qt::OtherFocusReason);
    // Comes between the two focus moves on purpose: the focus has to leave the button before it is
    // disabled, and a disabled button cannot take it back.
    signin_->setEnabled(!pending);
    // Only when the card itself still holds the focus; if the user has moved on to another control
    // in the meantime, it is left there.
    if (!pending && hasFocus()) signin_->setFocus(Qt::OtherFocusReason);
}

void SigninPromptCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the rounded rectangle would get an outline in the painter's default pen.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), kRadius, kRadius);
}

void SigninPromptCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The card's one control is what the keyboard reaches first.
    signin_->setFocus(Qt::OtherFocusReason);
}

}  // namespace app
