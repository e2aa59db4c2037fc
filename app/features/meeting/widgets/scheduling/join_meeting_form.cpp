/*
 * Builds the join-by-code form and runs the lookup behind its button. The state lives in
 * showPassword_, joining_, error_ and the code field's text; handlers change it and then call
 * refresh(), which derives what is shown from it. Enter in either field or a press on the button
 * starts join(), which asks for the ongoing and the upcoming meetings, matches the code through
 * MeetingCodeLookup and then either calls onJoin_ or fills error_. join() is a coroutine that can
 * outlive the form, so after waiting it checks a QPointer before it touches a member.
 */
#include "features/meeting/widgets/scheduling/join_meeting_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/meeting/services/meeting_api.h"
#include "features/meeting/widgets/scheduling/meeting_code.h"
#include "features/meeting/widgets/scheduling/meeting_code_lookup.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The fields are drawn by the application style; only their text size is theirs.
constexpr int kFieldTextSize = 15;
constexpr int kPadding = 24;
constexpr int kButtonHeight = 44;
constexpr int kLockSize = 14;

// A small padlock, drawn so that it shows whatever fonts are installed.
QIcon lockIcon(const QColor& color) {
    // Drawn at twice the logical size so that it stays sharp on dense screens: the pixmap is 28 by
    // 28 pixels, but with the ratio set the painter works in 14 by 14 units, which the coordinates
    // below use.
    const qreal ratio = 2;
    QPixmap pixmap(QSize(kLockSize, kLockSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so this is the upper half of an ellipse. It ends at
    // the centre height, 1 + 8 / 2 = 5, from where the two lines carry the shackle down to the
    // body at 6.5.
    p.drawArc(QRectF(3.5, 1, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(3.5, 5), QPointF(3.5, 6.5));
    p.drawLine(QPointF(10.5, 5), QPointF(10.5, 6.5));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(2, 6.5, 10, 7), 1.5, 1.5);
    return QIcon(pixmap);
}

}  // namespace

JoinMeetingForm::JoinMeetingForm(engine::ProviderContainer& container, JoinCallback onJoin,
                                 QWidget* parent)
    : QWidget(parent), container_(container), onJoin_(std::move(onJoin)) {
    setObjectName(QStringLiteral("joinMeetingForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(10);

    auto* codeLabel = new PlainLabel(app::tr(QStringLiteral("meeting.code")), this);
    codeLabel->setStyleSheet(QStringLiteral("font-size:14px;font-weight:500;color:#1A1A1A;"));
    column->addWidget(codeLabel);

    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("joinMeetingCode"));
    code_->setPlaceholderText(app::tr(QStringLiteral("meeting.codeHint")));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->setFont(AppTheme::font(kFieldTextSize));
    clear_ = new QToolButton(code_);
    clear_->setObjectName(QStringLiteral("joinMeetingClear"));
    clear_->setText(QStringLiteral("✕"));
    clear_->setCursor(Qt::ArrowCursor);
    // A click must not take the keyboard away from the code field.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setStyleSheet(QStringLiteral("QToolButton{border:none;color:#999999;font-size:13px;}"));
    // A layout on the line edit itself keeps the button at the right edge when the field is
    // resized.
    auto* clearRow = new QHBoxLayout(code_);
    clearRow->setContentsMargins(0, 0, 8, 0);
    clearRow->addStretch(1);
    clearRow->addWidget(clear_);
    column->addWidget(code_);

    needPassword_ = new QPushButton(app::tr(QStringLiteral("meeting.needPassword")), this);
    needPassword_->setIcon(lockIcon(AppTheme::color(AppTheme::kPrimary)));
    needPassword_->setIconSize(QSize(kLockSize, kLockSize));
    needPassword_->setObjectName(QStringLiteral("joinMeetingNeedPassword"));
    needPassword_->setCursor(Qt::PointingHandCursor);
    needPassword_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:13px;"
                       "text-align:left;padding:4px 0;}QPushButton:focus{text-decoration:underline;}")
            .arg(QColor::fromRgba(AppTheme::kPrimary).name()));
    column->addWidget(needPassword_, 0, Qt::AlignLeft);

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("joinMeetingPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(app::tr(QStringLiteral("meeting.passwordHint")));
    password_->setFont(AppTheme::font(kFieldTextSize));
    column->addWidget(password_);

    errorLine_ = new PlainLabel(this);
    errorLine_->setObjectName(QStringLiteral("joinMeetingError"));
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(
        QStringLiteral("font-size:13px;color:%1;").arg(QColor::fromRgba(kErrorColor).name()));
    column->addWidget(errorLine_);
    column->addStretch(1);

    join_ = new QPushButton(app::tr(QStringLiteral("meeting.join")), this);
    join_->setObjectName(QStringLiteral("joinMeetingJoin"));
    join_->setMinimumHeight(kButtonHeight);
    join_->setCursor(Qt::PointingHandCursor);
    // The first argument fills both %1 markers, the normal and the disabled background, so the
    // button keeps its colour while disabled and the white spinner stays visible on it.
    join_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:none;border-radius:%2px;font-size:15px;"
                       "color:white;}QPushButton:hover{background:%3;}"
                       "QPushButton:focus{background:%4;}QPushButton:disabled{background:%1;}")
            .arg(QColor::fromRgba(AppTheme::kPrimary).name())
            .arg(AppTheme::kButtonRadius)
            .arg(QColor::fromRgba(AppTheme::kPrimaryHover).name(),
                 QColor::fromRgba(AppTheme::kPrimaryPressed).name()));
    auto* inside = new QHBoxLayout(join_);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, join_);
    spinner_->hide();
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    column->addWidget(join_);

    connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Pasting "12-34" gives "1234", which differs, so the text is replaced and this handler
        // runs again before setText() returns. The outer call then stops, since the inner one has
        // already refreshed.
        const QString digits = meeting_code::clean(text);
        if (digits != text) {
            code_->setText(digits);  // comes back here once with the digits
            code_->setCursorPosition(digits.size());
            return;
        }
        refresh();
    });
    connect(code_, &QLineEdit::returnPressed, this, [this] { join(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { join(); });
    connect(clear_, &QToolButton::clicked, this, [this] { clearCode(); });
    connect(needPassword_, &QPushButton::clicked, this, [this] {
        // refresh() makes the password field visible before it gets the focus and hides the
        // pressed button, which only clearCode() brings back.
        showPassword_ = true;
        refresh();
        password_->setFocus();
    });
    connect(join_, &QPushButton::clicked, this, [this] { join(); });
    setFocusProxy(code_);
    // Sets the first look; without it the password field and the empty error line would show from
    // the start.
    refresh();
}

void JoinMeetingForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    code_->setFocus();
}

void JoinMeetingForm::clearCode() {
    // This runs the textChanged handler, and so refresh(), while the password and error state are
    // still the old ones; the refresh() below shows the reset state.
    code_->clear();
    // The password's text stays, but it is not sent while its field is hidden.
    showPassword_ = false;
    error_.reset();
    refresh();
    code_->setFocus();
}

// Must follow each change to showPassword_, joining_ or error_, or the widgets keep their old
// look. Editing the code does not remove an error: it stays until join() or clearCode() resets or
// replaces it.
void JoinMeetingForm::refresh() {
    clear_->setVisible(!code_->text().isEmpty());
    needPassword_->setVisible(!showPassword_);
    password_->setVisible(showPassword_);
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_.value_or(QString()));
    join_->setEnabled(!joining_);
    join_->setText(joining_ ? QString() : app::tr(QStringLiteral("meeting.join")));
    spinner_->setVisible(joining_);
}

QCoro::Task<void> JoinMeetingForm::join() {
    // Enter in a field still gets here while the button is disabled, so this check is what keeps a
    // second lookup from starting.
    if (joining_) co_return;
    // A copy taken before the wait, so editing the field during the lookup does not change what is
    // searched for.
    const QString code = meeting_code::clean(code_->text().trimmed());
    if (code.isEmpty()) {
        error_ = app::tr(QStringLiteral("meeting.codeRequired"));
        refresh();
        co_return;
    }
    const QPointer<JoinMeetingForm> self(this);
    joining_ = true;
    error_.reset();
    refresh();

    std::optional<QString> failure;
    try {
        MeetingApi& api = container_.read(meetingApiProvider);
        // Both lookups run at once; ongoing meetings win over upcoming ones with the same code.
        QCoro::Task<MeetingListReply> ongoingCall = api.listMeetings(kLookupPageSize, kOngoingStatus);
        QCoro::Task<MeetingListReply> upcomingCall = api.listMeetings(kLookupPageSize, kUpcomingStatus);
        // Both calls are already under way, so waiting for them in turn takes about as long as the
        // slower one.
        const MeetingListReply ongoing = co_await ongoingCall;
        const MeetingListReply upcoming = co_await upcomingCall;
        // The form may have been destroyed during the wait, and members are read from here on.
        if (!self) co_return;
        const MeetingCodeLookup found = MeetingCodeLookup::find(ongoing, upcoming, code);
        if (found.meeting) {
            // Stays without a value when the field is hidden or holds only spaces. Surrounding
            // spaces are cut, so " 12 " is handed on as "12".
            std::optional<QString> password;
            if (showPassword_) {
                const QString typed = password_->text().trimmed();
                if (!typed.isEmpty()) password = typed;
            }
            // Reset before the callback, because the form may be gone when it returns; nothing
            // after that call touches a member.
            joining_ = false;
            refresh();
            // The host may close the form's window here.
            if (onJoin_) onJoin_(found.meeting->id, found.meeting->title, found.meeting->code, password);
            co_return;
        }
        if (found.refusal) {
            // A refusal without a message is shown by its number, so code 7 with an empty message
            // reads "7".
            const QString why = found.refusal->message.isEmpty()
                                    ? QString::number(found.refusal->code)
                                    : found.refusal->message;
            failure = app::tr(QStringLiteral("meeting.lookupRefused"), {why});
        } else {
            failure = app::tr(QStringLiteral("meeting.notFoundByCode"));
        }
    } catch (...) {
        // Reached by whatever the block above throws, onJoin_ included. It uses no member, because
        // the form may already be gone; that is checked after the block.
        failure = app::tr(QStringLiteral("meeting.joinFailed"),
                          {FailureMessage::shown(std::current_exception(),
                                                 QStringLiteral("[Meeting] join by code"))});
    }
    if (!self) co_return;
    joining_ = false;
    // There is always a text here: a match has returned above, and the other paths set one.
    error_ = failure;
    refresh();
}

}  // namespace app
