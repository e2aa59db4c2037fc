/*
 * Builds the PIN entry and runs it as an awaitable question. The dialog only emits entered() or
 * cancelled() and never closes itself; promptPin() puts it in a modal overlay, turns either signal
 * into the overlay's numeric result and resumes when that result arrives. The PIN text travels
 * beside the number in a shared string. Whether the PIN is right or long enough is left to the
 * caller.
 */
#include "features/profile/pages/pin_prompt_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "features/profile/pages/lock_pin_flow.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kTitleSize = 16;
constexpr int kButtonHeight = 38;

// The name has the form #rrggbb, which style sheets accept; alpha is dropped.
QString hex(QRgb color) {
    return AppTheme::color(color).name();
}

}  // namespace

PinPromptDialog::PinPromptDialog(const QString& title, const QString& hint, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PinPromptDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 4);
    column->setSpacing(16);

    auto* heading = new PlainLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::font(kTitleSize, QFont::DemiBold));
    heading->setWordWrap(true);
    column->addWidget(heading);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("pinPromptField"));
    // The validator must match the whole text. The lower bound of 0 keeps an empty field
    // acceptable, and QLineEdit emits returnPressed only for acceptable text, so Return reports an
    // empty or short entry too.
    field_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(LockPinFlow::kMaxPinLength)), field_));
    field_->setMaxLength(LockPinFlow::kMaxPinLength);
    field_->setEchoMode(QLineEdit::Password);
    field_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    field_->setPlaceholderText(hint);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                                         "border-radius: 8px; padding: 8px 10px; font-size: 15px; }"
                                         "QLineEdit:focus { border-color: %3; }")
                              .arg(hex(AppTheme::kFieldFill), hex(AppTheme::kFieldOutline),
                                   hex(AppTheme::kPrimary)));
    column->addWidget(field_);

    auto* row = new QHBoxLayout;
    row->addStretch();
    cancel_ = new QPushButton(app::tr(QStringLiteral("common.cancel")), this);
    cancel_->setObjectName(QStringLiteral("pinPromptCancel"));
    cancel_->setFixedHeight(kButtonHeight);
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                          "border: none; padding: 0 14px; font-size: 14px; }")
                               .arg(hex(AppTheme::kTextBody)));
    confirm_ = new QPushButton(app::tr(QStringLiteral("common.confirm")), this);
    confirm_->setObjectName(QStringLiteral("pinPromptConfirm"));
    confirm_->setFixedHeight(kButtonHeight);
    confirm_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                           "border-radius: 8px; padding: 0 18px; font-size: 14px; "
                                           "font-weight: 600; }")
                                .arg(hex(AppTheme::kPrimary)));
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    column->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, &PinPromptDialog::cancelled);
    connect(confirm_, &QPushButton::clicked, this,
            [this] { emit entered(field_->text().trimmed()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { emit entered(field_->text()); });
    setTabOrder(field_, cancel_);
    setTabOrder(cancel_, confirm_);
    // Focus given to the dialog as a whole lands in the field.
    setFocusProxy(field_);
}

void PinPromptDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

void PinPromptDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<QLineEdit> field(field_);
    // Deferred to the next event loop pass, when the dialog is already shown; the field as context
    // drops the call if it is destroyed first.
    QTimer::singleShot(0, field_, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

// The strings are taken by value because the coroutine outlives the caller's arguments once it
// suspends.
QCoro::Task<std::optional<QString>> promptPin(QWidget* context, QString title, QString hint) {
    // Without a host for the overlay there is nowhere to ask, so the answer is none at once.
    if (!context || !ModalOverlay::hostFor(context)) co_return std::nullopt;
    auto* dialog = new PinPromptDialog(title, hint);
    QPointer<ModalOverlay> overlay =
        new ModalOverlay(context, dialog, PinPromptDialog::kWidth, true);
    // The overlay reports only a number; the text waits here until it finishes.
    auto entered = std::make_shared<QString>();
    constexpr int kEntered = 1;
    constexpr int kCancelled = 0;
    // The overlay is the context of both connections, so the raw pointer in the lambdas cannot be
    // used after it is gone.
    QObject::connect(dialog, &PinPromptDialog::entered, overlay,
                     [o = overlay.data(), entered](const QString& pin) {
                         *entered = pin;
                         o->finish(kEntered);
                     });
    QObject::connect(dialog, &PinPromptDialog::cancelled, overlay,
                     [o = overlay.data()] { o->finish(kCancelled); });
    overlay->open();
    // The future and the shared string are held by the coroutine itself, so neither depends on the
    // overlay still existing after the wait.
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    // Any other number counts as no answer. An empty entry that was confirmed still returns an
    // engaged optional holding "", which callers must tell apart from none.
    if (result == kEntered) co_return *entered;
    co_return std::nullopt;
}

}  // namespace app
