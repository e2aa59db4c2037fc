/*
 * Shows the meetings tab and starts, joins, shares and schedules meetings from it. The list state
 * lives in the provider container: onRefresh has the notifier reload, each state change calls
 * render, and render builds a whole new body from a copy of the state. Taps start coroutines that
 * open a dialog or call the API; quick meeting and join by code then end in joinMeeting, which
 * chooses the embedded room or a pushed page by window width. The page can be destroyed during an
 * await, so coroutines that touch it afterwards hold a QPointer and test it first.
 */
#include "features/meeting/pages/meeting_list_page.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/network/failure_message.h"
#include "core/theme/app_theme.h"
#include "core/utils/layout.h"
#include "core/utils/time_format.h"
#include "core/window/sub_window_bus.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/pages/create_meeting_page.h"
#include "features/meeting/pages/join_by_code_dialog.h"
#include "features/meeting/pages/meeting_password_prompt.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "features/meeting/services/meeting_api.h"
#include "features/meeting/widgets/camera_sources/share_camera_source_dialog.h"
#include "features/meeting/widgets/meeting_list/meeting_action_tile.h"
#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "features/meeting/widgets/meeting_list/meeting_row.h"
#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"
#include "features/screens/screens.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/scroll_content.h"

namespace app {

namespace {

constexpr QRgb kEmptyText = 0xFF999999;
constexpr int kSpinnerSize = 36;
constexpr int kSpinnerStepMs = 50;
constexpr int kSpinnerStepDegrees = 30;
constexpr int kSectionSpacing = 10;
constexpr int kDateSize = 26;
constexpr int kWeekdaySize = 15;
constexpr int kQuickShare = 2;  // of five parts of the wide action row
constexpr int kSmallShare = 3;  // the other two cards together

// One hook for the whole process, shared by the pages: setShareHandler fills it and shareMeeting
// reads it at each tap, so a hook set later also serves a page that is already open.
MeetingListPage::MeetingHook& shareHook() {
    static MeetingListPage::MeetingHook hook;
    return hook;
}

// The page whose handlers the bus holds: the bus keeps one per message, so a page going away
// removes them only while they are its own.
const MeetingListPage*& busOwner() {
    static const MeetingListPage* owner = nullptr;
    return owner;
}

// Kept apart from the share hook, so either can be set without the other.
MeetingListPage::MeetingHook& cameraSourceHook() {
    static MeetingListPage::MeetingHook hook;
    return hook;
}

// Lets the page's methods translate with a short call; a bare tr inside them would find QObject's
// static tr instead of the app's.
QString t(const char* key, const QVariantList& args = {}) {
    return app::tr(QLatin1String(key), args);
}

// Makes the root widget of a body and hands its layout back through the reference. The host has no
// parent yet; render passes it to the scroll area. It paints the page background itself through
// its palette, so child widgets get no style sheet from it.
QWidget* column(QVBoxLayout*& layout, int margin) {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("meetingListBody"));
    host->setAutoFillBackground(true);
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kPageBackground));
    host->setPalette(pal);
    layout = new QVBoxLayout(host);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(kSectionSpacing);
    return host;
}

// Title of a card group in the narrow list; the wide list uses dateDivider, which gives its label
// the same object name.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setObjectName(QStringLiteral("meetingSectionTitle"));
    label->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;color:%1;padding-top:6px;")
                             .arg(QColor::fromRgba(AppTheme::kTextSecondary).name()));
    return label;
}

// A short accent bar and the group's title.
QWidget* dateDivider(const QString& text, QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("meetingDateDivider"));
    auto* l = new QHBoxLayout(host);
    l->setContentsMargins(0, 8, 0, 2);
    l->setSpacing(8);
    auto* bar = new QWidget(host);
    bar->setFixedSize(3, 14);
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:1px;")
                           .arg(QColor::fromRgba(AppTheme::kPrimary).name()));
    l->addWidget(bar);
    auto* label = new PlainLabel(text, host);
    label->setObjectName(QStringLiteral("meetingSectionTitle"));
    label->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;color:%1;")
                             .arg(QColor::fromRgba(AppTheme::kTextSecondary).name()));
    l->addWidget(label, 1);
    return host;
}

// "meetingId" as an integer, JSON numbers included; anything else is 0.
qint64 meetingIdOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Only whole numbers pass: 42.0 casts to 42 and compares equal, while 42.5 casts to 42,
        // differs, and gives 0.
        return d == double(qint64(d)) ? qint64(d) : 0;
    }
    default:
        // Text such as "42" ends here too, since the type is checked and no conversion is tried.
        return 0;
    }
}

}  // namespace

// Replaces the hook for open and future pages alike. Passing an empty function brings back the QR
// code page.
void MeetingListPage::setShareHandler(MeetingHook hook) {
    shareHook() = std::move(hook);
}

// Works like setShareHandler; with an empty function onAddCameraSource falls back to its own
// dialog.
void MeetingListPage::setCameraSourceHandler(MeetingHook hook) {
    cameraSourceHook() = std::move(hook);
}

// Builds the fixed parts, which are the top bar, the scroll frame and the notice, then subscribes
// and renders. The container is kept by reference and must outlive the page. No list is requested
// here; the first showEvent does that.
MeetingListPage::MeetingListPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("MeetingListPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kPageBackground));
    setPalette(pal);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(AppTheme::kTopBarHeight);
    bar->setProperty(AppTheme::kRoleProperty, QLatin1String(AppTheme::kRoleTopBar));
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(16, 0, 8, 0);
    // Stays without text here: render sets it, so that a change of language reaches it as well.
    title_ = new PlainLabel(bar);
    title_->setProperty(AppTheme::kRoleProperty, QLatin1String(AppTheme::kRoleTopBarTitle));
    title_->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:600;").arg(AppTheme::kTopBarTitleSize));
    bl->addWidget(title_, 1);
    const QColor ink = QColor::fromRgba(AppTheme::kTextPrimary);
    recordings_ = new QToolButton(bar);
    recordings_->setObjectName(QStringLiteral("meetingRecordings"));
    recordings_->setAutoRaise(true);
    recordings_->setIcon(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::videoCollection, kBarIconSize, ink));
    recordings_->setIconSize(QSize(kBarIconSize, kBarIconSize));
    bl->addWidget(recordings_);
    refresh_ = new QToolButton(bar);
    refresh_->setObjectName(QStringLiteral("meetingRefresh"));
    refresh_->setAutoRaise(true);
    refresh_->setIcon(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::refresh, kBarIconSize, ink));
    refresh_->setIconSize(QSize(kBarIconSize, kBarIconSize));
    bl->addWidget(refresh_);
    l->addWidget(bar);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("meetingListScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The callback returns the refresh task itself rather than dropping it, so the pull frame has
    // something to wait on.
    pull_ = new PullToRefresh(
        scroll_, [this] { return onRefresh(); }, this);
    l->addWidget(pull_, 1);

    notice_ = new ChatSnackBar(this);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(refresh_, &QToolButton::clicked, this, [this] { onRefresh(); });
    connect(recordings_, &QToolButton::clicked, this, &MeetingListPage::gotoRecordings);
    // The old and new states are ignored because render reads the current one from the container
    // itself.
    listSubscription_ = container_.listen(
        meetingListProvider,
        [this](const MeetingListState&, const MeetingListState&) { render(); });
    // Texts are translated while the widgets are built, so a new language needs a full render,
    // even with an unchanged list.
    textSubscription_ =
        container_.listen(i18nRevisionProvider, [this](const int&, const int&) { render(); });

    // The page takes the secondary windows' messages for as long as it exists.
    busOwner() = this;
    // The bus is not tied to the page's lifetime, so its handlers hold a guarded pointer and do
    // nothing once the page is gone.
    QPointer<MeetingListPage> self(this);
    SubWindowBus::on(QLatin1String(kMeetingCreatedMessage), [self](const QVariant&) {
        if (self) self->onRefresh();
    });
    SubWindowBus::on(QLatin1String(kJoinMeetingMessage), [self](const QVariant& data) {
        if (self) self->joinFromSubWindow(data);
    });

    // A first guess from the page's own width; render replaces it at once with the window's.
    wide_ = isWide(width());
    // Must stay last: render uses the title, the recordings button, the scroll area and the pull
    // frame created above.
    render();
}

MeetingListPage::~MeetingListPage() {
    // If page B was built while page A still existed, B is the owner now. A then returns here and
    // leaves B's handlers in place; only B's own destruction removes them.
    if (busOwner() != this) return;
    busOwner() = nullptr;
    SubWindowBus::off(QLatin1String(kMeetingCreatedMessage));
    SubWindowBus::off(QLatin1String(kJoinMeetingMessage));
}

// The current body. Do not keep the pointer across a render, which puts a new widget in its place.
QWidget* MeetingListPage::content() const {
    return scroll_->widget();
}

QString MeetingListPage::lastNotice() const {
    return notice_->text();
}

// Asks for the first refresh when the page is first shown. The flag is set before the call is
// queued, so hiding and showing the page again does not queue a second one.
void MeetingListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    refreshedOnce_ = true;
    // Once per page, after its first frame.
    QMetaObject::invokeMethod(this, [this] { onRefresh(); }, Qt::QueuedConnection);
}

// Keeps a visible notice in position and switches between the two layouts when the window crosses
// the wide limit.
void MeetingListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (notice_->isVisible()) notice_->place();
    // Measures the window, not the page, as joinMeeting does, so the layout and the way a room
    // opens follow the same width.
    const bool wide = isWide(window() ? window()->width() : width());
    // Rebuilds only when the answer changes; dragging a window edge within one layout must not
    // recreate the body at each step.
    if (wide != wide_) {
        wide_ = wide;
        render();
    }
}

// Rebuilds everything that depends on list state, language or width, and may be called at any time
// after construction. Nothing in the old body is updated in place, so widget state inside it does
// not carry over.
void MeetingListPage::render() {
    title_->setText(t("meeting.title"));
    recordings_->setToolTip(plainToolTip(t("meeting.record")));
    // Worked out again because state and language changes also lead here, without a resize before
    // them.
    wide_ = isWide(window() ? window()->width() : width());
    // A copy, alive only until render returns. The builders may read it by reference, but handlers
    // that run later need their own copies of the meetings.
    const MeetingListState state = container_.readState(meetingListProvider);
    QWidget* next = nullptr;
    // The spinner appears only while there is nothing to show. A refresh over three known meetings
    // has isLoading set but is not empty, so it falls through to the list and the meetings stay on
    // screen.
    if (state.isLoading && state.isEmpty()) {
        body_ = Body::loading;
        next = buildLoading();
    } else if (state.error && state.isEmpty()) {
        // In the same way a failed refresh does not take away meetings already loaded; the error
        // view is for an empty list. With neither loading nor error, an empty state goes on to the
        // list branch, which shows the empty view.
        body_ = Body::error;
        next = buildError(*state.error);
    } else {
        body_ = Body::list;
        next = wide_ ? buildPCList(state) : buildMobileList(state);
    }
    // Only the lists sit in the pull-to-refresh frame; the spinner and the error view do not.
    pull_->setPullEnabled(body_ == Body::list);
    replaceScrollContent(scroll_, next);
}

// Centres the spinner by equal stretches above and below it. The body has no margin, unlike the
// error view, whose text can run to the edges.
QWidget* MeetingListPage::buildLoading() {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l, 0);
    auto* spinner = new BusySpinner(kSpinnerSize, QColor::fromRgba(AppTheme::kPrimary),
                                    kSpinnerStepMs, kSpinnerStepDegrees, host);
    spinner->setObjectName(QStringLiteral("meetingListLoading"));
    l->addStretch();
    l->addWidget(spinner, 0, Qt::AlignCenter);
    l->addStretch();
    return host;
}

// Shows the message with a retry button. Retry calls onRefresh like the toolbar button does, and
// the state change that follows replaces this view.
QWidget* MeetingListPage::buildError(const QString& error) {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l, kWideMargin);
    l->addStretch();
    auto* icon = new PlainLabel(host);
    icon->setPixmap(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::error, kStateIconSize,
                                       QColor::fromRgba(AppTheme::kError))
                        .pixmap(kStateIconSize, kStateIconSize));
    l->addWidget(icon, 0, Qt::AlignCenter);
    auto* text = new PlainLabel(error, host);
    text->setObjectName(QStringLiteral("meetingListErrorText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size:14px;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextBody).name()));
    l->addWidget(text);
    auto* retry = new QPushButton(t("common.retry"), host);
    retry->setObjectName(QStringLiteral("meetingListRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { onRefresh(); });
    l->addWidget(retry, 0, Qt::AlignCenter);
    l->addStretch();
    return host;
}

// The "no meetings" block that both layouts place below their action tiles, so a meeting can still
// be started from an empty page.
QWidget* MeetingListPage::buildEmpty(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("meetingListEmpty"));
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 32, 0, 32);
    auto* icon = new PlainLabel(host);
    icon->setPixmap(MeetingTabGlyph::icon(MeetingTabGlyph::Kind::videoCamera, kStateIconSize,
                                       QColor::fromRgba(AppTheme::kTextDisabled))
                        .pixmap(kStateIconSize, kStateIconSize));
    l->addWidget(icon, 0, Qt::AlignCenter);
    auto* text = new PlainLabel(t("meeting.empty"), host);
    text->setObjectName(QStringLiteral("meetingListEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(
        QStringLiteral("font-size:14px;color:%1;").arg(QColor::fromRgba(kEmptyText).name()));
    l->addWidget(text);
    return host;
}

// Narrow layout's actions: quick meeting across the full width, with join and schedule sharing the
// row below equally. The object names match those in buildPCActionCards, so the same tile can be
// found in either layout.
QWidget* MeetingListPage::buildActions(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("meetingActions"));
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(kSectionSpacing);
    auto* quick = new MeetingActionTile(MeetingActionTile::Look::narrowPrimary,
                                        MeetingTabGlyph::Kind::flash, t("meeting.quick"),
                                        t("meeting.quickSub"), host);
    quick->setObjectName(QStringLiteral("meetingQuick"));
    l->addWidget(quick);
    auto* row = new QHBoxLayout;
    row->setSpacing(kSectionSpacing);
    auto* join = new MeetingActionTile(MeetingActionTile::Look::narrow,
                                       MeetingTabGlyph::Kind::videoCamera, t("meeting.join"),
                                       t("meeting.inputCode"), host);
    join->setObjectName(QStringLiteral("meetingJoinByCode"));
    auto* schedule = new MeetingActionTile(MeetingActionTile::Look::narrow,
                                           MeetingTabGlyph::Kind::event, t("meeting.schedule"),
                                           t("meeting.scheduleSub"), host);
    schedule->setObjectName(QStringLiteral("meetingSchedule"));
    row->addWidget(join, 1);
    row->addWidget(schedule, 1);
    l->addLayout(row);
    connect(quick, &MeetingActionTile::tapped, this, [this] { quickMeeting(); });
    connect(join, &MeetingActionTile::tapped, this, [this] { gotoJoin(); });
    connect(schedule, &MeetingActionTile::tapped, this, [this] { gotoCreate(); });
    return host;
}

// Stacks the actions and up to three groups of cards. With two ongoing, no upcoming and one past
// meeting it adds a title and two cards, skips the second group, then adds a title and one card.
QWidget* MeetingListPage::buildMobileList(const MeetingListState& state) {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l, kNarrowMargin);
    l->addWidget(buildActions(host));
    const auto addCards = [&](const char* titleKey, const QList<MeetingModel>& meetings,
                              bool withActions) {
        // Returns before the title is made, so an empty group leaves no heading behind.
        if (meetings.isEmpty()) return;
        l->addWidget(sectionTitle(t(titleKey), host));
        for (const MeetingModel& m : meetings) {
            // Left empty for past meetings, whose cards then get no join, share or camera handler.
            MeetingCard::Actions actions;
            if (withActions) {
                // The meeting is captured by value because the loop variable refers into render's
                // local state, which is gone by the time of a tap.
                actions.onJoin = [this, m] { joinMeeting(m); };
                actions.onShare = [this, m] { shareMeeting(m); };
                // Needs no captured copy, as the card passes its meeting to the handler.
                actions.onAddCameraSource = [this](const MeetingModel& mm) { onAddCameraSource(mm); };
            }
            l->addWidget(new MeetingCard(m, std::move(actions), host));
        }
    };
    addCards("meeting.statusOngoing", state.ongoing, true);
    addCards("meeting.statusUpcoming", state.upcoming, true);
    addCards("meeting.history", state.history, false);
    if (state.isEmpty()) l->addWidget(buildEmpty(host));
    // Takes the spare height, so a short list stays at the top instead of spreading out.
    l->addStretch(1);
    return host;
}

// Today's date and weekday for the wide layout. The date is read when the header is built, so it
// moves on past midnight only with the next render.
QWidget* MeetingListPage::buildPCDateHeader(QWidget* parent) {
    static const char* const kWeekdays[] = {
        "meeting.weekdaySun", "meeting.weekdayMon", "meeting.weekdayTue", "meeting.weekdayWed",
        "meeting.weekdayThu", "meeting.weekdayFri", "meeting.weekdaySat"};
    const QDate today = QDate::currentDate();
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("meetingDateHeader"));
    auto* l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto* date = new PlainLabel(t("meeting.dateMd", {today.month(), today.day()}), host);
    date->setObjectName(QStringLiteral("meetingDateHeaderDate"));
    date->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:700;color:%2;")
                            .arg(kDateSize)
                            .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    // Qt counts Monday as 1 and Sunday as 7, while the table starts with Sunday. Modulo 7 sends
    // Sunday to 0 and leaves the others alone: Wednesday is 3 and finds the fourth entry.
    auto* weekday = new PlainLabel(t(kWeekdays[today.dayOfWeek() % 7]), host);
    weekday->setObjectName(QStringLiteral("meetingDateHeaderWeekday"));
    weekday->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;")
                               .arg(kWeekdaySize)
                               .arg(QColor::fromRgba(AppTheme::kTextBody).name()));
    l->addWidget(date, 0, Qt::AlignBaseline);
    l->addWidget(weekday, 0, Qt::AlignBaseline);
    l->addStretch(1);
    return host;
}

// Wide layout's actions, in one row of fixed height. The stretch factors are 4, 3 and 3, so of
// 1000 px left after the gaps the tiles get about 400, 300 and 300.
QWidget* MeetingListPage::buildPCActionCards(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("meetingActions"));
    host->setFixedHeight(kWideActionHeight);
    auto* l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(kSectionSpacing);
    auto* quick = new MeetingActionTile(MeetingActionTile::Look::widePrimary,
                                        MeetingTabGlyph::Kind::flash, t("meeting.quick"),
                                        t("meeting.quickSub"), host);
    quick->setObjectName(QStringLiteral("meetingQuick"));
    auto* join = new MeetingActionTile(MeetingActionTile::Look::wideSmall, MeetingTabGlyph::Kind::plus,
                                       t("meeting.join"), t("meeting.inputCode"), host);
    join->setObjectName(QStringLiteral("meetingJoinByCode"));
    auto* schedule = new MeetingActionTile(MeetingActionTile::Look::wideSmall,
                                           MeetingTabGlyph::Kind::event, t("meeting.schedule"),
                                           t("meeting.scheduleSub"), host);
    schedule->setObjectName(QStringLiteral("meetingSchedule"));
    // Two fifths for the quick meeting, the rest shared by the other two.
    l->addWidget(quick, kQuickShare * 2);
    // The three parts for both small cards go to each of them whole, which is why the quick share
    // is doubled: that keeps the ratio in whole numbers.
    l->addWidget(join, kSmallShare);
    l->addWidget(schedule, kSmallShare);
    connect(quick, &MeetingActionTile::tapped, this, [this] { quickMeeting(); });
    connect(join, &MeetingActionTile::tapped, this, [this] { gotoJoin(); });
    connect(schedule, &MeetingActionTile::tapped, this, [this] { gotoCreate(); });
    return host;
}

// The wide counterpart of buildMobileList: the same three groups in the same order, but as rows
// under the date header, the action cards and a heading that stays even when there are no
// meetings.
QWidget* MeetingListPage::buildPCList(const MeetingListState& state) {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l, kWideMargin);
    l->addWidget(buildPCDateHeader(host));
    l->addWidget(buildPCActionCards(host));
    auto* heading = new PlainLabel(t("meeting.mine"), host);
    heading->setObjectName(QStringLiteral("meetingMine"));
    heading->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;color:%1;padding-top:8px;")
                               .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    l->addWidget(heading);
    if (state.isEmpty()) {
        l->addWidget(buildEmpty(host));
    } else {
        const auto addRows = [&](const char* titleKey, const QList<MeetingModel>& meetings,
                                 bool withActions) {
            if (meetings.isEmpty()) return;
            l->addWidget(dateDivider(t(titleKey), host));
            for (const MeetingModel& m : meetings) {
                // As with the cards, rows of past meetings keep empty labels and handlers.
                MeetingRow::Actions actions;
                if (withActions) {
                    actions.primaryLabel = t("meeting.join");
                    // Captures its own copy of the meeting, since the state being read does not
                    // outlive this render.
                    actions.onPrimary = [this, m] { joinMeeting(m); };
                    actions.secondaryLabel = t("meeting.inviteJoin");
                    actions.onSecondary = [this, m] { shareMeeting(m); };
                    actions.onAddCameraSource = [this](const MeetingModel& mm) {
                        onAddCameraSource(mm);
                    };
                }
                l->addWidget(new MeetingRow(m, std::move(actions), host));
            }
        };
        addRows("meeting.statusOngoing", state.ongoing, true);
        addRows("meeting.statusUpcoming", state.upcoming, true);
        addRows("meeting.history", state.history, false);
    }
    l->addStretch(1);
    return host;
}

// Only asks the notifier to reload; the new state reaches the page through the list subscription.
// Nothing of the page is used after the await, so no guard is needed here.
QCoro::Task<void> MeetingListPage::onRefresh() {
    co_await container_.read(meetingListProvider).refresh();
}

// Needs a mounted root router; without one the tap has no effect.
void MeetingListPage::gotoRecordings() {
    engine::Router* router = mountedRootRouter();
    if (!router) return;
    router->pushPage(screens::recordingListPage(container_, false, false));
}

// Creates a video meeting that starts now and joins it straight away. A failure ends in a notice
// instead.
QCoro::Task<void> MeetingListPage::quickMeeting() {
    // One meeting per tap: taps while it is being created do nothing.
    if (quickCreating_) co_return;
    // Set before the first await, so a second tap handled while the request is pending already
    // sees it.
    quickCreating_ = true;
    QPointer<MeetingListPage> self(this);
    std::optional<MeetingModel> created;
    // Carries the message out of the catch block, because the page may be touched only after the
    // guard below has been tested.
    QString failure;
    try {
        // An exception leaves created empty, and that alone marks failure further down.
        created = co_await container_.read(meetingApiProvider)
                      .createMeeting(meeting_type::kVideo, time_format::nowUtc(), QString());
    } catch (...) {
        failure = FailureMessage::shown(std::current_exception(),
                                        QStringLiteral("[Meeting] quick meeting"));
    }
    if (!self) co_return;
    // Cleared before joining rather than after it, since joinMeeting in a narrow window waits on
    // the room page and would keep the tile blocked meanwhile.
    quickCreating_ = false;
    if (!created) {
        showNotice(t("meeting.quickCreateFailed", {failure}));
        co_return;
    }
    co_await joinMeeting(*created);
}

// Opens the code dialog and joins the meeting it returns. Closing the dialog without a meeting
// ends the flow quietly.
QCoro::Task<void> MeetingListPage::gotoJoin() {
    QPointer<MeetingListPage> self(this);
    engine::ProviderContainer& container = container_;
    // The lister captures the container and not the page, so calling it does not depend on the
    // page still being there.
    MeetingLister lister = [&container](int pageSize, int status) {
        return container.read(meetingApiProvider).listMeetings(pageSize, status);
    };
    const std::optional<MeetingModel> meeting = co_await JoinByCodeDialog::open(this, lister);
    if (!self || !meeting) co_return;
    co_await joinMeeting(*meeting);
}

// Refreshes only after the create page reports a new meeting; backing out costs no request.
QCoro::Task<void> MeetingListPage::gotoCreate() {
    QPointer<MeetingListPage> self(this);
    const bool created = co_await CreateMeetingPage::open(this, container_);
    if (!self || !created) co_return;
    co_await onRefresh();
}

// Common end of the cards, the rows, quick meeting and join by code. The meeting is taken by value
// because it is read after the awaits: the coroutine frame then owns it, whereas a reference could
// dangle once a tapped card has been rebuilt.
QCoro::Task<void> MeetingListPage::joinMeeting(MeetingModel meeting) {
    QPointer<MeetingListPage> self(this);
    std::optional<QString> password;
    // Only the value 1 leads to the prompt; otherwise the join goes ahead with no password.
    if (meeting.hasPassword == 1) {
        password = co_await MeetingPasswordPrompt::ask(this);
        // A cancelled prompt gives no value and stops the join. Confirming an empty field does
        // give a value, an empty string, and goes on.
        if (!password) co_return;
    }
    if (!self) co_return;
    // Measured now instead of using wide_, after the prompt, during which the window may have been
    // resized.
    if (isWide(window()->width())) {
        openEmbedded(meeting.id, meeting.title, meeting.code, password);
        // No refresh on this path: the room opens beside the list state and there is no page to
        // wait for.
        co_return;
    }
    engine::Router* router = mountedRootRouter();
    if (!router) co_return;
    co_await router->pushPage(screens::meetingRoomPage(container_, meeting.id, meeting.title,
                                                       meeting.code, password, false));
    // The page may have been destroyed during that wait, so it is tested again before the list is
    // reloaded.
    if (!self) co_return;
    co_await onRefresh();
}

// Used for both the card's share action and the row's invite button.
void MeetingListPage::shareMeeting(const MeetingModel& meeting) {
    // Tests whether the hook holds a function; calling an empty one would throw.
    if (const MeetingHook& hook = shareHook())
        hook(this, container_, meeting);
    else
        QrCodeSharePage::show(this, meeting);
}

// Gives the hook the whole meeting, while the built-in dialog needs only its id and title.
void MeetingListPage::onAddCameraSource(const MeetingModel& meeting) {
    if (const MeetingHook& hook = cameraSourceHook()) {
        hook(this, container_, meeting);
        return;
    }
    ShareCameraSourceDialog::showForMeeting(this, container_, meeting.id, meeting.title);
}

// Handles a join message from a secondary window. The payload is checked before use: anything but
// a map, or a map whose id is missing, fractional or not positive, is dropped without a notice.
void MeetingListPage::joinFromSubWindow(const QVariant& data) {
    if (data.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap map = data.toMap();
    const qint64 id = meetingIdOf(map.value(QStringLiteral("meetingId")));
    if (id <= 0) return;
    // A missing key yields an invalid QVariant, which is passed on below as no password, distinct
    // from a password that is present but empty.
    const QVariant password = map.value(QStringLiteral("password"));
    // Always embedded and without a prompt: the secondary window asked already.
    openEmbedded(id, map.value(QStringLiteral("title")).toString(),
                 map.value(QStringLiteral("code")).toString(),
                 password.isNull() || !password.isValid() ? std::nullopt
                                                          : std::optional(password.toString()));
}

// Makes the meeting the active one in the shared provider and marks it visible. No page is pushed
// and nothing is awaited, so callers carry on at once.
void MeetingListPage::openEmbedded(qint64 meetingId, const QString& title, const QString& code,
                                   const std::optional<QString>& password) {
    container_.read(activeMeetingProvider)
        .open(ActiveMeeting{.meetingId = meetingId,
                            .title = title,
                            .code = code,
                            .password = password,
                            .visible = true});
}

void MeetingListPage::showNotice(const QString& text) {
    notice_->showText(text, kNoticeColor, kNoticeMs);
}

}  // namespace app
