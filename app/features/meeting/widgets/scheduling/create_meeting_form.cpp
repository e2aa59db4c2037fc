/*
 * Builds the schedule form in code and runs its three coroutines: picking a start, picking an end
 * and sending the meeting. The widgets hold the topic, the password and the switches, while
 * startAt_, endAt_ and submitting_ hold the rest; refresh() carries that state to the screen and
 * has to follow each change of it. submit() checks a draft, calls the meeting API, adds the result
 * to the meeting list and reports failures through toast(). A coroutine can outlive the form, so
 * each one watches it with a QPointer.
 */
#include "features/meeting/widgets/scheduling/create_meeting_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/network/api_exception.h"
#include "core/network/failure_message.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "features/meeting/services/meeting_api.h"
#include "features/meeting/widgets/scheduling/create_meeting_checks.h"
#include "features/meeting/widgets/scheduling/meeting_date_time_picker.h"
#include "features/meeting/widgets/scheduling/meeting_picker_bounds.h"
#include "features/meeting/widgets/scheduling/meeting_time_tile.h"
#include "features/profile/widgets/settings_switch.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The fields are drawn by the application style; only their text size is theirs.
constexpr int kFieldTextSize = 14;
constexpr int kPadding = 20;
constexpr int kLabelGap = 6;
constexpr int kSectionGap = 12;
constexpr int kButtonHeight = 44;
constexpr int kLabelSize = 14;

QLabel* label(const QString& key, QWidget* parent) {
    auto* text = new PlainLabel(app::tr(key), parent);
    text->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:500;color:#1A1A1A;").arg(kLabelSize));
    return text;
}

// A title and a subtitle with a switch at the end; the texts are handed back for relabelling.
QAbstractButton* switchRow(QVBoxLayout* column, QWidget* parent, const QString& objectName,
                           QLabel** titleOut, QLabel** subtitleOut) {
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new PlainLabel(parent);
    title->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    auto* subtitle = new PlainLabel(parent);
    subtitle->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The stretch of 1 gives the texts the spare width, which pushes the switch to the end of the
    // row.
    row->addLayout(texts, 1);
    auto* toggle = new SettingsSwitch(parent);
    toggle->setObjectName(objectName);
    toggle->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addLayout(row);
    *titleOut = title;
    *subtitleOut = subtitle;
    return toggle;
}

}  // namespace

CreateMeetingForm::CreateMeetingForm(engine::ProviderContainer& container,
                                     std::function<void()> onCancel,
                                     std::function<void()> onCreated, QWidget* parent)
    : QWidget(parent),
      container_(container),
      onCancel_(std::move(onCancel)),
      onCreated_(std::move(onCreated)),
      pickDate_(&MeetingDateTimePicker::pickDate),
      pickTime_(&MeetingDateTimePicker::pickTime),
      now_([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("createMeetingForm"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createMeetingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("createMeetingContent"));
    content->setStyleSheet(QStringLiteral("#createMeetingContent{background:white;}"));
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kLabelGap);

    column->addWidget(label(QStringLiteral("meeting.topic"), content));
    title_ = new QLineEdit(content);
    title_->setObjectName(QStringLiteral("createMeetingTitle"));
    title_->setPlaceholderText(app::tr(QStringLiteral("meeting.titleRequired")));
    title_->setFont(AppTheme::font(kFieldTextSize));
    column->addWidget(title_);
    // The layout already puts kLabelGap between neighbours, so only the difference is added: 6 +
    // (12 - 6) makes 12 between two sections.
    column->addSpacing(kSectionGap - kLabelGap);

    column->addWidget(label(QStringLiteral("meeting.startTime"), content));
    startTile_ = new MeetingTimeTile(content);
    startTile_->setObjectName(QStringLiteral("createMeetingStart"));
    // The returned task is dropped on purpose of the signal's shape: a QCoro task starts at once
    // and runs on without its handle, so the method itself has to notice when the form goes.
    connect(startTile_, &QAbstractButton::clicked, this, [this] { pickStartTime(); });
    column->addWidget(startTile_);
    column->addSpacing(kSectionGap - kLabelGap);

    column->addWidget(label(QStringLiteral("meeting.endTimeOptional"), content));
    endTile_ = new MeetingTimeTile(content);
    endTile_->setObjectName(QStringLiteral("createMeetingEnd"));
    connect(endTile_, &QAbstractButton::clicked, this, [this] { pickEndTime(); });
    column->addWidget(endTile_);
    column->addSpacing(kSectionGap - kLabelGap);

    video_ = switchRow(column, content, QStringLiteral("createMeetingVideo"), &videoTitle_,
                       &videoSubtitle_);
    // Set before the toggled signals are connected below; otherwise refresh() would run here while
    // password_, cancel_ and the other later widgets are still null.
    video_->setChecked(true);
    column->addSpacing(kSectionGap - kLabelGap);

    // These two texts never change after construction, so locals are enough; the video row's
    // labels are members because refresh() rewrites them.
    QLabel* passwordTitle = nullptr;
    QLabel* passwordSubtitle = nullptr;
    hasPassword_ = switchRow(column, content, QStringLiteral("createMeetingHasPassword"),
                             &passwordTitle, &passwordSubtitle);
    passwordTitle->setText(app::tr(QStringLiteral("meeting.passwordTitle")));
    passwordSubtitle->setText(app::tr(QStringLiteral("meeting.passwordSub")));
    password_ = new QLineEdit(content);
    password_->setObjectName(QStringLiteral("createMeetingPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(app::tr(QStringLiteral("meeting.passwordHint")));
    password_->setFont(AppTheme::font(kFieldTextSize));
    column->addWidget(password_);
    column->addSpacing(kSectionGap - kLabelGap);

    QLabel* recordTitle = nullptr;
    QLabel* recordSubtitle = nullptr;
    recording_ = switchRow(column, content, QStringLiteral("createMeetingRecord"), &recordTitle,
                           &recordSubtitle);
    recordTitle->setText(app::tr(QStringLiteral("meeting.record")));
    recordSubtitle->setText(app::tr(QStringLiteral("meeting.recordSub")));
    column->addSpacing(kSectionGap);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    cancel_ = new QPushButton(app::tr(QStringLiteral("common.cancel")), content);
    cancel_->setObjectName(QStringLiteral("createMeetingCancel"));
    cancel_->setMinimumHeight(kButtonHeight);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(
        QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:%2px;"
                       "font-size:15px;color:#555555;}QPushButton:focus{border-color:%3;}"
                       "QPushButton:disabled{color:#C0C4CC;}")
            .arg(QColor::fromRgba(AppTheme::kFieldOutline).name())
            .arg(AppTheme::kButtonRadius)
            .arg(QColor::fromRgba(AppTheme::kPrimary).name()));
    create_ = new QPushButton(app::tr(QStringLiteral("meeting.create")), content);
    create_->setObjectName(QStringLiteral("createMeetingCreate"));
    create_->setMinimumHeight(kButtonHeight);
    create_->setCursor(Qt::PointingHandCursor);
    // The last arg() call takes three strings at once and fills %3 to %5. Of rules with equal
    // weight the last match wins, so a focused button keeps the focus colour under the mouse and
    // the disabled colour beats both.
    create_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:none;border-radius:%2px;font-size:15px;"
                       "color:white;}QPushButton:hover{background:%3;}"
                       "QPushButton:focus{background:%4;}QPushButton:disabled{background:%5;}")
            .arg(QColor::fromRgba(AppTheme::kPrimary).name())
            .arg(AppTheme::kButtonRadius)
            .arg(QColor::fromRgba(AppTheme::kPrimaryHover).name(),
                 QColor::fromRgba(AppTheme::kPrimaryPressed).name(),
                 QColor::fromRgba(AppTheme::kPrimaryDisabled).name()));
    // A layout on the button itself keeps the spinner centred at whatever width the row gives the
    // button.
    auto* inside = new QHBoxLayout(create_);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, create_);
    spinner_->hide();
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(create_, 1);
    column->addLayout(buttons);
    column->addStretch(1);

    // The callback may be empty, and calling an empty std::function throws.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    connect(create_, &QPushButton::clicked, this, [this] { submit(); });
    // Connected only now that every widget refresh() touches exists. The toggled signal also fires
    // when code calls setChecked(), so the texts and the password field follow that as well as a
    // click.
    for (QAbstractButton* toggle : {video_, hasPassword_, recording_})
        connect(toggle, &QAbstractButton::toggled, this, [this] { refresh(); });
    setFocusProxy(title_);
    refresh();
}

// Takes effect from the next call of a picker. Both must hold a function, since the pick methods
// call them without a check.
void CreateMeetingForm::setPickers(DatePicker date, TimePicker time) {
    pickDate_ = std::move(date);
    pickTime_ = std::move(time);
}

void CreateMeetingForm::setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

void CreateMeetingForm::refresh() {
    const bool video = video_->isChecked();
    videoTitle_->setText(app::tr(video ? QStringLiteral("meeting.videoMeeting")
                                       : QStringLiteral("meeting.audioMeeting")));
    videoSubtitle_->setText(app::tr(video ? QStringLiteral("meeting.videoMeetingSub")
                                          : QStringLiteral("meeting.audioMeetingSub")));
    // Hiding the field does not clear it: a password typed earlier is back when the switch is
    // turned on again.
    password_->setVisible(hasPassword_->isChecked());
    startTile_->setValue(startAt_);
    endTile_->setValue(endAt_);
    cancel_->setEnabled(!submitting_);
    create_->setEnabled(!submitting_);
    // The spinner lies on the button, so the text gives way to it while the request runs.
    create_->setText(submitting_ ? QString() : app::tr(QStringLiteral("meeting.create")));
    spinner_->setVisible(submitting_);
}

// Asks for a date and then a time, and stores them only when both were given. Cancelling either
// step leaves the earlier start untouched.
QCoro::Task<void> CreateMeetingForm::pickStartTime() {
    // The form may be destroyed while a picker is open. The pointer then turns null, and no member
    // may be touched after a co_await until it has been tested.
    const QPointer<CreateMeetingForm> self(this);
    const MeetingPickerBounds bounds = MeetingPickerBounds::forStart(now_());
    const std::optional<QDate> date = co_await pickDate_(this, bounds.first, bounds.initial, bounds.last);
    if (!date || !self) co_return;
    const std::optional<QTime> time = co_await pickTime_(this, bounds.initialTime);
    if (!time || !self) co_return;
    startAt_ = MeetingPickerBounds::combine(*date, *time);
    refresh();
}

// Works like pickStartTime(), with bounds that also depend on the start, which may not be set yet.
// A later change of the start does not move the end: with 10:00 to 11:00 chosen and the start then
// moved to 12:00 that day, the end stays 11:00 and submit() stops with meeting.endBeforeStart.
QCoro::Task<void> CreateMeetingForm::pickEndTime() {
    const QPointer<CreateMeetingForm> self(this);
    const MeetingPickerBounds bounds = MeetingPickerBounds::forEnd(startAt_, now_());
    const std::optional<QDate> date = co_await pickDate_(this, bounds.first, bounds.initial, bounds.last);
    if (!date || !self) co_return;
    const std::optional<QTime> time = co_await pickTime_(this, bounds.initialTime);
    if (!time || !self) co_return;
    endAt_ = MeetingPickerBounds::combine(*date, *time);
    refresh();
}

QCoro::Task<void> CreateMeetingForm::submit() {
    // The disabled button stops a second click, but submit() is public and can be called directly
    // while a request is running.
    if (submitting_) co_return;
    // A copy of the fields as they are now; the values follow the member order of
    // CreateMeetingDraft.
    const CreateMeetingDraft draft{title_->text(), startAt_, endAt_, hasPassword_->isChecked(),
                                   password_->text()};
    // Leaves before submitting_ is set, so there is nothing to undo and the user can correct the
    // field at once.
    if (const std::optional<QString> failure = draft.firstFailure()) {
        toast(app::tr(*failure));
        co_return;
    }
    const QPointer<CreateMeetingForm> self(this);
    // Set before the first co_await, where control goes back to the event loop and another press
    // could arrive.
    submitting_ = true;
    refresh();

    MeetingCreateOptions options;
    options.endAt = endAt_;
    options.hasPassword = draft.hasPassword;
    // A password typed while the switch is off stays here.
    if (draft.hasPassword) options.password = draft.password.trimmed();
    options.recording = recording_->isChecked();
    const int type = video_->isChecked() ? kVideoMeetingType : kAudioMeetingType;
    std::optional<QString> failure;
    // The meeting exists once the server made it: it reaches the session's lists also when the
    // form went meanwhile (its dialog closed), so that nobody schedules it twice.
    engine::ProviderContainer& container = container_;
    // The container is reached through a local reference because container_ is gone once the form
    // is destroyed. The session number is taken before the request so that a change of user during
    // the wait shows up in the comparison after it.
    const quint64 session = container.sessionNumber();
    try {
        // The start can be dereferenced in the call below because firstFailure() has already
        // turned away a draft without one.
        MeetingApi& api = container.read(meetingApiProvider);
        const MeetingModel meeting =
            co_await api.createMeeting(type, *startAt_, draft.title.trimmed(), options);
        // Another user's lists never get it.
        const bool sameSession = container.sessionNumber() == session;
        if (sameSession) container.read(meetingListProvider).addMeeting(meeting);
        // The list was updated through locals only; from here on members are used, so the form
        // must still exist.
        if (!self) co_return;
        // The form goes idle before onCreated_ runs, as that call may destroy it. After a change
        // of session it goes idle too, but onCreated_ is not called.
        submitting_ = false;
        refresh();
        // The host may close the form's window here.
        if (sameSession && onCreated_) onCreated_();
        // Skips the shared ending below, which touches members that may be gone after the
        // callback.
        co_return;
    } catch (const ApiException& e) {
        // An API error shows its own message; the handler below puts other errors into the
        // translated meeting.createFailed text.
        failure = e.message();
    } catch (...) {
        failure = app::tr(QStringLiteral("meeting.createFailed"),
                          {FailureMessage::shown(std::current_exception(),
                                                 QStringLiteral("[Meeting] create"))});
    }
    // Reached only after an exception. If the form went during the request, the failure is not
    // shown.
    if (!self) co_return;
    submitting_ = false;
    refresh();
    if (failure) toast(*failure);
}

void CreateMeetingForm::toast(const QString& text) {
    lastToast_ = text;
    // The bar is a child of the top-level window, not of the form, so it can lie over the whole
    // window.
    QWidget* page = window();
    // A bar is reused while the form stays in the same window. If the form has moved to another
    // one, the old bar is deleted and a new one made; when the old window took its bar with it,
    // the pointer is already null and the delete does nothing.
    if (!snackBar_ || snackBar_->parentWidget() != page) {
        delete snackBar_.data();
        snackBar_ = new ChatSnackBar(page);
    }
    snackBar_->showText(text, kToastBackground, kToastMs);
    // Brings the bar above sibling widgets that were added or raised since it was made.
    snackBar_->raise();
}

}  // namespace app
