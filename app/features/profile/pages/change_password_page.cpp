/*
 * Shows a form with three password fields, checks them, sends the change and then signs the user
 * out. The button and the Return key both lead to submit(), which stops if a request is running or
 * validate() finds a fault, and otherwise starts the coroutine _submit(). That coroutine can
 * outlive the page, so it checks a guarded pointer after each wait before it touches the page
 * again. The busy state is lifted after a refusal, but stays on after a success.
 */
#include "features/profile/pages/change_password_page.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/profile/pages/page_back.h"
#include "features/profile/pages/password_rules.h"
#include "features/profile/widgets/settings_notice.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "features/profile/widgets/sheet_page_stack.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kIconSize = 18;
constexpr int kSpinnerSize = 20;
constexpr int kLabelSize = 13;
constexpr int kErrorSize = 12;

QString text(const char* key) {
    return app::tr(QLatin1String(key));
}

// name() gives "#rrggbb" without alpha, the form the style sheets below expect.
QString hex(QRgb color) {
    return AppTheme::color(color).name();
}

QIcon lockIcon() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey = AppTheme::color(AppTheme::kTextTertiary);
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    p.drawRoundedRect(QRectF(3, 8, 12, 9), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(grey, 1.6));
    // Arc angles are in sixteenths of a degree and start at three o'clock, so 0 to 180 * 16 draws
    // the upper half of the ellipse. Its ends sit at y = 7.5, where they meet the body that starts
    // at y = 8.
    p.drawArc(QRectF(5.5, 2, 7, 11), 0, 180 * 16);
    return QIcon(pixmap);
}

// An eye, crossed out while the text is hidden.
QIcon eyeIcon(bool crossed) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey = AppTheme::color(AppTheme::kTextTertiary);
    p.setPen(QPen(grey, 1.5));
    p.drawEllipse(QRectF(1.5, 5, 15, 8));
    p.setBrush(grey);
    p.drawEllipse(QRectF(6.5, 6.5, 5, 5));
    if (crossed) p.drawLine(QPointF(2.5, 15.5), QPointF(15.5, 2.5));
    return QIcon(pixmap);
}

QIcon infoIcon() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::color(AppTheme::kPrimary));
    p.drawEllipse(QRectF(1, 1, 16, 16));
    p.setPen(QPen(Qt::white, 1.8));
    p.drawLine(QPointF(9, 8), QPointF(9, 13));
    // A point is as large as the pen is wide, so the 1.8 pen set above also decides the size of
    // the dot over the stem.
    p.drawPoint(QPointF(9, 5));
    return QIcon(pixmap);
}

// The key is a translation key, not finished text. Without one the label is both cleared and
// hidden, so an old message disappears and takes no room in the layout.
void showError(QLabel* label, const std::optional<QString>& key) {
    label->setText(key ? app::tr(*key) : QString());
    label->setVisible(key.has_value());
}

}  // namespace

ChangePasswordPage::ChangePasswordPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("ChangePasswordPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new SettingsPageFrame(this);
    frame_->setTitle(text("profile.changePasswordSub"));
    connect(frame_, &SettingsPageFrame::backTapped, this, &ChangePasswordPage::close);
    bindEscapeToBack(this, [this] { close(); });
    layout->addWidget(frame_);

    auto* body = new QWidget(frame_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* tip = new QWidget(body);
    tip->setObjectName(QStringLiteral("passwordTip"));
    tip->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the rounded corners on the tip itself; the icon and
    // text labels inside it do not pick them up.
    tip->setStyleSheet(QStringLiteral("#passwordTip { background: %1; border-radius: 8px; }")
                           .arg(QColor::fromRgba(kTipBackground).name()));
    auto* tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(12, 10, 12, 10);
    auto* tipIcon = new PlainLabel(tip);
    tipIcon->setPixmap(infoIcon().pixmap(kIconSize, kIconSize));
    tipIcon->setAlignment(Qt::AlignTop);
    auto* tipText = new PlainLabel(text("auth.passwordRuleTip"), tip);
    tipText->setWordWrap(true);
    tipText->setFont(AppTheme::font(kLabelSize));
    tipText->setStyleSheet(QStringLiteral("color: %1;").arg(hex(AppTheme::kTextSecondary)));
    tipRow->addWidget(tipIcon);
    tipRow->addWidget(tipText, 1);
    column->addWidget(tip);

    // addField() appends to the layout of body, so that layout must already be set, and the order
    // of these three calls is the order on screen.
    current_ = addField(body, "auth.currentPassword", "auth.currentPasswordEmpty");
    new_ = addField(body, "auth.newPassword", "auth.newPasswordEmpty");
    confirm_ = addField(body, "auth.confirmPassword", "auth.confirmPasswordHint");

    submit_ = new QPushButton(text("auth.confirmChange"), body);
    submit_->setObjectName(QStringLiteral("changePasswordSubmit"));
    submit_->setFixedHeight(kButtonHeight);
    submit_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                       "font-size: 15px; font-weight: 600; } QPushButton:hover { background: %2; } "
                       "QPushButton:disabled { background: %3; }")
            .arg(hex(AppTheme::kPrimary), hex(AppTheme::kPrimaryHover),
                 hex(AppTheme::kPrimaryDisabled)));
    // The layout sits on the button itself, which centres the spinner over it. setBusy() blanks
    // the button's text while the spinner shows, so the two do not overlap.
    auto* buttonRow = new QHBoxLayout(submit_);
    spinner_ = new BusySpinner(kSpinnerSize, Qt::white, 50, 30, submit_);
    spinner_->hide();
    buttonRow->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(submit_, &QPushButton::clicked, this, &ChangePasswordPage::submit);
    column->addSpacing(6);
    column->addWidget(submit_);
    frame_->addContent(body);

    // The calls chain from one widget to the next, so they must stay in this order: current, new,
    // confirm, button.
    setTabOrder(current_.field, new_.field);
    setTabOrder(new_.field, confirm_.field);
    setTabOrder(confirm_.field, submit_);
    // Giving focus to the page puts the cursor into the current password field.
    setFocusProxy(current_.field);
}

// Builds one label, input and error line in a box and appends the box to the parent's layout. The
// returned struct holds plain pointers; the widgets belong to the box and go away with the page.
ChangePasswordPage::Field ChangePasswordPage::addField(QWidget* parent, const char* labelKey,
                                                       const char* hintKey) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new PlainLabel(text(labelKey), box);
    label->setFont(AppTheme::font(kLabelSize, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(AppTheme::kTextPrimary)));
    column->addWidget(label);

    Field field;
    field.field = new QLineEdit(box);
    field.field->setEchoMode(QLineEdit::Password);
    field.field->setPlaceholderText(text(hintKey));
    // Asks input methods not to store or predict what is typed here, since they may otherwise
    // learn a password.
    field.field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field.field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; "
                       "padding: 9px 6px; font-size: 14px; } QLineEdit:focus { border-color: %3; }")
            .arg(hex(AppTheme::kFieldFill), hex(AppTheme::kFieldOutline), hex(AppTheme::kPrimary)));
    field.field->addAction(lockIcon(), QLineEdit::LeadingPosition);
    // The lambda below needs the bare pointer, because the local struct is gone once this method
    // returns.
    QLineEdit* edit = field.field;
    QAction* eye = edit->addAction(eyeIcon(true), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("toggleObscure"));
    connect(eye, &QAction::triggered, edit, [edit, eye] {
        // The echo mode is itself the state, so no flag can drift from it. On the first press
        // hidden is true: the text becomes readable and the icon changes to the eye without the
        // line.
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(eyeIcon(!hidden));
    });
    connect(edit, &QLineEdit::returnPressed, this, &ChangePasswordPage::submit);
    column->addWidget(edit);

    field.error = new PlainLabel(box);
    field.error->setFont(AppTheme::font(kErrorSize));
    field.error->setStyleSheet(QStringLiteral("color: %1;").arg(hex(AppTheme::kError)));
    field.error->hide();
    column->addWidget(field.error);
    parent->layout()->addWidget(box);
    return field;
}

// The three checks run before any result is shown, so one press reports the faults of all fields
// together, and a field that has been corrected loses its old message. The confirmation is
// compared with the new password as it stands now.
bool ChangePasswordPage::validate() {
    const auto currentFault = PasswordRules::checkCurrent(current_.field->text());
    const auto newFault = PasswordRules::checkNew(new_.field->text());
    const auto confirmFault = PasswordRules::checkConfirm(confirm_.field->text(), new_.field->text());
    showError(current_.error, currentFault);
    showError(new_.error, newFault);
    showError(confirm_.error, confirmFault);
    return !currentFault && !newFault && !confirmFault;
}

// Keeps the flag, the button and the spinner in step. Disabling the button does not block Return
// in the fields, so submit() has to test the flag as well.
void ChangePasswordPage::setBusy(bool busy) {
    busy_ = busy;
    submit_->setEnabled(!busy);
    submit_->setText(busy ? QString() : text("auth.confirmChange"));
    spinner_->setVisible(busy);
}

void ChangePasswordPage::submit() {
    if (busy_) return;
    if (!validate()) return;
    // The task is not awaited: the coroutine runs at once up to its first wait and then continues
    // on its own.
    _submit();
}

QCoro::Task<void> ChangePasswordPage::_submit() {
    QPointer<ChangePasswordPage> self(this);
    setBusy(true);
    // Taken as a local reference because the container is still needed after the waits, when the
    // page and its members may be gone.
    engine::ProviderContainer& container = container_;
    // Read before the request, so a later comparison shows whether the session changed meanwhile:
    // 7 here and 8 afterwards means that another session has begun.
    const quint64 session = container.sessionNumber();
    AuthNotifier& auth = container.read(authProvider);
    const AuthNotifier::Outcome outcome =
        co_await auth.changePassword(current_.field->text(), new_.field->text());
    // The page may have been closed during the request. Nothing after this line may run on a
    // destroyed page, so neither a notice nor a signal follows.
    if (!self) co_return;
    // A refusal ends the busy state so the user can correct the fields and try again. The message
    // that came with it is preferred; the general text is used when there is none.
    if (!outcome.first) {
        setBusy(false);
        const QString message = outcome.second.value_or(text("auth.passwordChangeFailed"));
        SettingsNotice::show(this, message, AppTheme::kError);
        emit submitted(false, message);
        co_return;
    }
    // The button stays disabled from here on: the old password is gone, and a second press
    // would only send it again and put its refusal over this success.
    const QString message = text("auth.passwordChangedRelogin");
    SettingsNotice::show(this, message, AppTheme::kSuccess);
    emit submitted(true, message);
    // A session that ended meanwhile is not signed out again: that would be the next user's.
    if (container.sessionNumber() != session) co_return;
    co_await auth.logout();
    // Signing out normally takes the page away with the rest of the session's screens.
    if (self) SheetPageStack::popContaining(self);
}

void ChangePasswordPage::close() {
    leavePage(this);
}

}  // namespace app
