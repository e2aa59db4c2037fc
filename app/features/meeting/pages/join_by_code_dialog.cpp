/*
 * Asks for a meeting code, looks it up and hands the meeting found to the caller of open(). The
 * button and the Return key both lead to submit(), which records its progress in busy_ and error_
 * and calls showState() to bring the widgets in line. A meeting found or a close request reaches
 * open() as a signal; open() finishes the overlay and returns the stored meeting, if there is one.
 */
#include "features/meeting/pages/join_by_code_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/meeting/providers/meeting_lookup.h"
#include "features/meeting/widgets/scheduling/meeting_code.h"
#include "features/meeting/widgets/meeting_list/meeting_buttons.h"
#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

JoinByCodeDialog::JoinByCodeDialog(MeetingLister lister, QWidget* parent)
    : QWidget(parent), lister_(std::move(lister)) {
    setObjectName(QStringLiteral("joinByCodeDialog"));
    // A QWidget subclass draws a style sheet background only with this attribute. The selector by
    // object name keeps the white and the rounding off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#joinByCodeDialog{background:white;border-radius:12px;}"));
    setFixedHeight(kHeight);
    const QColor accent = QColor::fromRgba(AppTheme::kPrimary);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 16, 16, 24);
    l->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* icon = new PlainLabel(this);
    icon->setPixmap(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::signIn, kIconSize, accent)
                        .pixmap(kIconSize, kIconSize));
    header->addWidget(icon);
    auto* title = new PlainLabel(app::tr(QStringLiteral("meeting.join")), this);
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;"));
    header->addWidget(title, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("joinByCodeClose"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setIcon(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::close, kIconSize,
                                       QColor::fromRgba(AppTheme::kTextTertiary)));
    header->addWidget(close_);
    l->addLayout(header);
    l->addSpacing(8);

    auto* label = new PlainLabel(app::tr(QStringLiteral("meeting.codeHint")), this);
    label->setStyleSheet(QStringLiteral("font-size:13px;color:%1;")
                             .arg(QColor::fromRgba(AppTheme::kTextBody).name()));
    l->addWidget(label);
    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("joinByCodeField"));
    code_->setPlaceholderText(app::tr(QStringLiteral("meeting.code")));
    // The limit counts the characters as typed, before submit() cleans them.
    code_->setMaxLength(kMaxCodeLength);
    // Only a hint for on-screen keyboards; it does not filter what a hardware keyboard types.
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->addAction(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::qrCode, kIconSize,
                                        QColor::fromRgba(AppTheme::kTextTertiary)),
                     QLineEdit::LeadingPosition);
    l->addWidget(code_);
    errorLine_ = new PlainLabel(this);
    errorLine_->setObjectName(QStringLiteral("joinByCodeError"));
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(
        QStringLiteral("font-size:13px;color:%1;").arg(QColor::fromRgba(kErrorColor).name()));
    errorLine_->hide();
    l->addWidget(errorLine_);
    l->addStretch(1);

    join_ = meeting_buttons::filled(app::tr(QStringLiteral("meeting.joinBtn")), this);
    join_->setObjectName(QStringLiteral("joinByCodeJoin"));
    join_->setMinimumHeight(AppTheme::kButtonMinHeight);
    // The button gets a layout of its own so that the spinner sits in its centre, where
    // showState() blanks the text during a lookup.
    auto* bl = new QHBoxLayout(join_);
    bl->setContentsMargins(0, 0, 0, 0);
    spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, join_);
    bl->addWidget(spinner_, 0, Qt::AlignCenter);
    l->addWidget(join_);

    connect(close_, &QToolButton::clicked, this, &JoinByCodeDialog::closeRequested);
    connect(join_, &QPushButton::clicked, this, [this] { submit(); });
    connect(code_, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Needed once here to hide the spinner, which would otherwise appear together with the dialog.
    showState();
}

// Derives the look of the error line, the button and the spinner from error_ and busy_ alone, so
// it has to be called after either of them changes.
void JoinByCodeDialog::showState() {
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_.value_or(QString()));
    join_->setEnabled(!busy_);
    join_->setText(busy_ ? QString() : app::tr(QStringLiteral("meeting.joinBtn")));
    spinner_->setVisible(busy_);
}

QCoro::Task<void> JoinByCodeDialog::submit() {
    // Disabling the button does not stop the Return key, which calls submit() directly; this check
    // keeps a second lookup from starting.
    if (busy_) co_return;
    const QString code = meeting_code::clean(code_->text());
    // Tested after cleaning, so input of which nothing remains counts as no code and starts no
    // lookup.
    if (code.isEmpty()) {
        error_ = app::tr(QStringLiteral("meeting.codeRequired"));
        showState();
        co_return;
    }
    busy_ = true;
    error_.reset();
    showState();
    // The dialog can be destroyed while the lookup runs. After the wait no member may be touched
    // until this guard has been checked.
    QPointer<JoinByCodeDialog> self(this);
    const meeting_lookup::LookupResult result = co_await meeting_lookup::lookup(lister_, code);
    if (!self) co_return;
    if (result.meeting) {
        // Stays busy: the dialog closes now.
        emit found(*result.meeting);
        co_return;
    }
    busy_ = false;
    // No meeting and no failure means that the lookup worked but nothing matched. With a failure,
    // its text goes into one of two messages, depending on whether the lookup was refused.
    if (!result.failure) {
        error_ = app::tr(QStringLiteral("meeting.notFoundByCode"));
    } else if (result.refused) {
        error_ = app::tr(QStringLiteral("meeting.lookupRefused"), {*result.failure});
    } else {
        error_ = app::tr(QStringLiteral("meeting.joinFailed"), {*result.failure});
    }
    showState();
}

QCoro::Task<std::optional<MeetingModel>> JoinByCodeDialog::open(QWidget* context,
                                                                MeetingLister lister) {
    auto* card = new JoinByCodeDialog(std::move(lister));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, card, kWidth, true);
    // Shared between the lambda and this coroutine, so the meeting can still be read when the
    // dialog and the overlay are gone.
    auto result = std::make_shared<std::optional<MeetingModel>>();
    // The meeting is stored before finish(), because finishing lets the waiting coroutine go on
    // and read it. The numbers 1 and 0 are not looked at afterwards: only a filled result means
    // that a meeting was found.
    connect(card, &JoinByCodeDialog::found, overlay, [overlay, result](const MeetingModel& m) {
        *result = m;
        overlay->finish(1);
    });
    connect(card, &JoinByCodeDialog::closeRequested, overlay, [overlay] { overlay->finish(0); });
    overlay->open();
    card->codeField()->setFocus();
    // The future, not the overlay's signal: it also completes when the overlay goes with its
    // window.
    co_await overlay->result();
    co_return *result;
}

}  // namespace app
