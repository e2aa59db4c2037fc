/*
 * Builds the settings screen of one group and runs its server actions. The constructor sets up a
 * fixed header and a stack of two views, then starts loadMembers, which fetches the members and
 * ends in render. render rebuilds the scrolled content from conv_, members_, muteAll_ and the
 * rights derived from the member list. Renaming, muting and quitting are coroutines: they send a
 * request, pass a success on to the shared conversation list if the session is still the same, and
 * after that touch the page only if it still exists.
 */
#include "features/im/pages/group_settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/group_settings_header_card.h"
#include "features/im/pages/group_settings_member_row.h"
#include "features/im/pages/group_settings_mute_toggle.h"
#include "features/im/pages/group_settings_name_dialog.h"
#include "features/im/pages/group_settings_notice.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/failure_text.h"
#include "features/im/providers/im_environment.h"
#include "features/im/services/im_api.h"
#include "shared/widgets/back_button.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kCardMargin = 12;
constexpr int kSectionTitleSize = 13;
// Used through QColor::name(), which drops the alpha byte: 0xFFFEF0F0 becomes "#fef0f0" in the
// style sheet.
constexpr QRgb kLeaveBackground = 0xFFFEF0F0;
constexpr QRgb kLeavePressed = 0xFFFDE2E2;

// The style sheet selects by object name, so the white rounded background stays on the card itself
// and does not cascade to the rows and buttons placed inside it.
QWidget* card(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("settingsCard"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#settingsCard{background:white;border-radius:%1px;}")
                         .arg(AppTheme::kCardRadius));
    return w;
}

// Comes back without text; render fills in the member count.
QLabel* sectionTitle(QWidget* parent) {
    auto* l = new PlainLabel(parent);
    l->setObjectName(QStringLiteral("sectionTitle"));
    l->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;padding:0px 4px;")
                         .arg(kSectionTitleSize)
                         .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    return l;
}

}  // namespace

GroupSettingsPage::GroupSettingsPage(engine::ProviderContainer& container,
                                     ConversationModel conversation, QWidget* parent)
    : QWidget(parent), container_(container), conv_(std::move(conversation)) {
    setObjectName(QStringLiteral("groupSettingsPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#groupSettingsPage{background:%1;}")
                      .arg(QColor::fromRgba(AppTheme::kPageBackground).name()));
    // Exactly 1 means muted; any other value starts the switch as off.
    muteAll_ = conv_.muteAll == 1;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#settingsHeader{background:white;}"));
    header->setFixedHeight(AppTheme::kTopBarHeight);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(4, 0, 12, 0);
    QToolButton* back = makeBackButton(header);
    connect(back, &QToolButton::clicked, this, [this] { close(QVariant()); });
    hl->addWidget(back);
    auto* title = new PlainLabel(app::tr(QStringLiteral("im.groupSettings")), header);
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:#1A1A1A;")
                             .arg(AppTheme::kTopBarTitleSize));
    hl->addWidget(title, 1);
    layout->addWidget(header);

    body_ = new QStackedWidget(this);
    loadingView_ = new QWidget(body_);
    auto* ll = new QVBoxLayout(loadingView_);
    auto* busy = new QProgressBar(loadingView_);
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(120, 4);
    ll->addStretch(1);
    ll->addWidget(busy, 0, Qt::AlignHCenter);
    ll->addStretch(1);
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->addWidget(loadingView_);
    body_->addWidget(scroll_);
    layout->addWidget(body_, 1);

    // The default way to close. It pops only when the router's current page is this widget or
    // contains it, so a late result, arriving after another page was pushed on top, does not pop
    // that other page. Without a mounted router it does nothing.
    close_ = [this](const QVariant& result) {
        engine::Router* router = mountedRootRouter();
        QWidget* top = router ? router->currentPage() : nullptr;
        if (top && (top == this || top->isAncestorOf(this))) router->pop(result);
    };

    render();
    // The task is not awaited: a QCoro task starts running at once and goes on after its handle is
    // dropped. The page therefore appears with the busy bar and fills in when the members arrive.
    loadMembers();
}

GroupSettingsPage::~GroupSettingsPage() = default;

void GroupSettingsPage::setCloseHandler(std::function<void(const QVariant&)> close) {
    // An empty function is ignored, so the default handler stays in place.
    if (close) close_ = std::move(close);
}

qint64 GroupSettingsPage::currentUserId() const {
    return container_.read(imEnvironmentProvider).currentUserId();
}

// Computed afresh from members_ on each call, so it follows the last load. Before the first load
// members_ is empty and the result is that of a plain member.
GroupSettingsRights GroupSettingsPage::rights() const {
    return GroupSettingsRights::of(members_, currentUserId());
}

// Rebuilds the whole content instead of updating parts. Child pointers such as card_ and leave_
// are null until the first render after loading, and each later rebuild replaces them, so callers
// must not keep them across a render.
void GroupSettingsPage::render() {
    if (loading_) {
        // The old content is left in the scroll area behind the busy view, so the child pointers
        // stay valid during a reload.
        body_->setCurrentWidget(loadingView_);
        return;
    }
    const GroupSettingsRights can = rights();
    // Created without a parent; the scroll area takes ownership at the end of this method.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setStyleSheet(QStringLiteral("#settingsContent{background:%1;}")
                               .arg(QColor::fromRgba(AppTheme::kPageBackground).name()));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    column->setSpacing(kCardMargin);

    card_ = new GroupSettingsHeaderCard(content);
    card_->setGroup(conv_.name, conv_.avatarUrl,
                    app::tr(QStringLiteral("im.memberCount"), {conv_.memberCount}));
    card_->setEditable(can.canRename());
    connect(card_, &GroupSettingsHeaderCard::tapped, this, [this] { editGroupName(); });
    column->addWidget(card_);

    sectionTitle_ = sectionTitle(content);
    // Counts the loaded rows, whereas the header card shows the count stored in the conversation.
    // After a failed load this title says 0 while the header may still say 12.
    sectionTitle_->setText(
        app::tr(QStringLiteral("im.groupMemberCount"), {int(members_.size())}));
    column->addWidget(sectionTitle_);
    memberCard_ = card(content);
    auto* rows = new QVBoxLayout(memberCard_);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    // Cleared first because the old button goes away with the old content. It stays null unless
    // the list is empty because the request failed; an empty answer from the server offers no
    // retry.
    retryMembers_ = nullptr;
    if (members_.isEmpty()) {
        auto* none = new PlainLabel(app::tr(QStringLiteral("im.noMembers")), memberCard_);
        none->setObjectName(QStringLiteral("noMembersText"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(56);
        none->setStyleSheet(QStringLiteral("color:%1;font-size:14px;")
                                .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
        rows->addWidget(none);
        // Without the members an owner sees only "leave", which the server refuses an owner.
        if (membersFailed_) {
            retryMembers_ = new QPushButton(app::tr(QStringLiteral("common.retry")), memberCard_);
            retryMembers_->setObjectName(QStringLiteral("retryMembersButton"));
            retryMembers_->setCursor(Qt::PointingHandCursor);
            // Queued: the load rebuilds the card that holds this button.
            connect(retryMembers_, &QPushButton::clicked, this, [this] { loadMembers(); },
                    Qt::QueuedConnection);
            rows->addWidget(retryMembers_, 0, Qt::AlignHCenter);
            rows->addSpacing(8);
        }
    } else {
        for (const ConversationMemberModel& m : members_)
            rows->addWidget(new GroupSettingsMemberRow(m, memberCard_));
    }
    column->addWidget(memberCard_);

    // Same rule as for the retry button: without the right to mute, the pointer must not go on
    // naming a deleted toggle.
    mute_ = nullptr;
    if (can.canMuteAll()) {
        QWidget* muteCard = card(content);
        auto* ml = new QVBoxLayout(muteCard);
        ml->setContentsMargins(0, 0, 0, 0);
        mute_ = new GroupSettingsMuteToggle(muteAll_, muteCard);
        // The signal carries the wanted state; muteAll_ changes only once the server has agreed.
        connect(mute_, &GroupSettingsMuteToggle::toggled, this,
                [this](bool wanted) { toggleMuteAll(wanted); });
        ml->addWidget(mute_);
        column->addWidget(muteCard);
    }

    leave_ = new QPushButton(app::tr(can.canDissolve() ? QStringLiteral("im.dissolveThisGroup")
                                                       : QStringLiteral("im.leaveGroup")),
                             content);
    leave_->setObjectName(QStringLiteral("leaveButton"));
    leave_->setCursor(Qt::PointingHandCursor);
    leave_->setMinimumHeight(AppTheme::kButtonMinHeight + 4);
    // The two-argument arg fills %1 and %2 together, and the following calls fill the lowest
    // marker left, %3 and then %4. The order of the calls must match the template.
    leave_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:%3px;"
                       "font-size:15px;font-weight:500;}QPushButton:pressed{background:%4;}")
            .arg(QColor::fromRgba(kLeaveBackground).name(),
                 QColor::fromRgba(AppTheme::kError).name())
            .arg(AppTheme::kCardRadius)
            .arg(QColor::fromRgba(kLeavePressed).name()));
    // Captured by value, so the button does what its label says: both come from the same rights,
    // and a change of rights reaches them through a new render.
    const bool dissolve = can.canDissolve();
    connect(leave_, &QPushButton::clicked, this, [this, dissolve] {
        if (dissolve)
            dissolveGroup();
        else
            leaveGroup();
    });
    column->addWidget(leave_);
    column->addStretch(1);

    // Deletes the previous content with all its children. On the first render takeWidget returns
    // null, which delete accepts. By now the member pointers refer to the new widgets, so none is
    // left on the old ones.
    delete scroll_->takeWidget();
    scroll_->setWidget(content);
    body_->setCurrentWidget(scroll_);
}

void GroupSettingsPage::notify(const QString& text, QRgb color) {
    // Kept so that lastNoticeText() can report the notice after it has left the screen.
    lastNotice_ = text;
    showWindowNotice(this, text, color, kNoticeMs);
}

void GroupSettingsPage::notifyFailure(const QString& refusal, const std::exception_ptr& failure) {
    notify(app::tr(QStringLiteral("im.groupActionFailedReason"), {refusal, failureText(failure)}),
           AppTheme::kError);
}

// Hides QWidget::close(): it hands the result to the handler and does not itself close the widget.
// The handler may destroy the page, so callers should do nothing with the page afterwards.
void GroupSettingsPage::close(const QVariant& result) {
    if (close_) close_(result);
}

QCoro::Task<void> GroupSettingsPage::loadMembers() {
    // Turns null when the page is destroyed, which can happen while the request is pending. Each
    // coroutine here tests such a pointer after a wait before it uses a member.
    QPointer<GroupSettingsPage> self(this);
    loading_ = true;
    render();
    const qint64 id = conv_.id;
    std::exception_ptr failure;
    QList<ConversationMemberModel> loaded;
    try {
        ImApi& api = container_.read(imApiProvider);
        loaded = co_await api.listMembers(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Runs after a failure too. loaded is then empty, so members from an earlier load are dropped
    // and the rights fall back to a plain member's together with the list.
    members_ = loaded;
    membersFailed_ = failure != nullptr;
    loading_ = false;
    // Both loading_ and membersFailed_ must be set before this call: the first selects the view,
    // the second decides on the retry button.
    render();
    if (failure)
        notify(app::tr(QStringLiteral("im.loadMembersFailed"), {failureText(failure)}),
               AppTheme::kError);
}

QCoro::Task<void> GroupSettingsPage::editGroupName() {
    QPointer<GroupSettingsPage> self(this);
    const QString current = conv_.name;
    const std::optional<QString> chosen = co_await GroupSettingsNameDialog::ask(this, current);
    // Ends without a request when the dialog was cancelled or the name is unchanged. The
    // comparison reads conv_.name again because it may have changed while the dialog was open.
    if (!self || !chosen || *chosen == conv_.name) co_return;
    const QString name = *chosen;
    const qint64 id = conv_.id;
    // A local reference, because container_ is a member and cannot be read once the page is gone.
    // The container itself has to outlive the request.
    engine::ProviderContainer& container = container_;
    // Remembered before the wait and compared after it; a different number means the list now
    // belongs to another session and is left alone.
    const quint64 session = container.sessionNumber();
    try {
        ImApi& api = container.read(imApiProvider);
        const bool ok = co_await api.updateConversation(id, name);
        // The group has its new name on the server: the list and the open chat say so also when
        // this page was closed meanwhile, never in another user's session.
        if (ok && container.sessionNumber() == session)
            container.read(conversationListProvider).updateConversationName(id, name);
        if (!self) co_return;
        if (!ok) {
            notify(app::tr(QStringLiteral("im.updateGroupNameFailed")), AppTheme::kError);
            co_return;
        }
        // The local name changes only after the server has agreed, so a refusal or an exception
        // leaves the old name on screen. render then passes the new one to the header card.
        conv_.name = name;
        render();
        notify(app::tr(QStringLiteral("im.groupNameUpdated")), AppTheme::kSuccess);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) notifyFailure(app::tr(QStringLiteral("im.updateGroupNameFailed")), failure);
    }
}

// Follows the same order as editGroupName: request, shared list, check that the page exists, local
// state, notice.
QCoro::Task<void> GroupSettingsPage::toggleMuteAll(bool value) {
    QPointer<GroupSettingsPage> self(this);
    const qint64 id = conv_.id;
    engine::ProviderContainer& container = container_;
    const quint64 session = container.sessionNumber();
    try {
        ImApi& api = container.read(imApiProvider);
        const bool ok = co_await api.setMuteAll(id, value);
        // The open chat and the list follow the list's entry, also when this page was closed
        // while the change ran (the chat would stay writable, or locked, for nothing).
        if (ok && container.sessionNumber() == session)
            container.read(conversationListProvider).updateMuteAll(id, value);
        if (!self) co_return;
        if (!ok) {
            notify(app::tr(QStringLiteral("im.muteAllFailed")), AppTheme::kError);
            co_return;
        }
        muteAll_ = value;
        // Read again after the wait, since a reload in between may have replaced the toggle or, if
        // the right was lost, left none. A replacement was built with the old muteAll_ and needs
        // the new value too.
        if (mute_) mute_->setValue(value);
        notify(app::tr(value ? QStringLiteral("im.muteAllOn") : QStringLiteral("im.muteAllOff")),
               AppTheme::kSuccess);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) notifyFailure(app::tr(QStringLiteral("im.muteAllFailed")), failure);
    }
}

// Supplies only the texts for confirmAndQuit. Nothing of the page is used after the wait, so no
// guard pointer is needed here.
QCoro::Task<void> GroupSettingsPage::leaveGroup() {
    const QString title = app::tr(QStringLiteral("im.leaveGroup"));
    const QString content = app::tr(QStringLiteral("im.leaveConfirm"), {conv_.name});
    const QString confirm = app::tr(QStringLiteral("common.exit"));
    co_await confirmAndQuit(title, content, confirm, false);
}

QCoro::Task<void> GroupSettingsPage::dissolveGroup() {
    // "im.dissolveGroup" is the packs' "group dissolved" notice, so the question takes the
    // button's own words.
    const QString title = app::tr(QStringLiteral("im.dissolveThisGroup"));
    const QString content = app::tr(QStringLiteral("im.dissolveConfirm"), {conv_.name});
    const QString confirm = app::tr(QStringLiteral("im.dissolve"));
    co_await confirmAndQuit(title, content, confirm, true);
}

// Leaving and dissolving share this path and differ in the request and the texts. The strings are
// taken by value, so they live in the coroutine frame for as long as the dialog and the request
// take.
QCoro::Task<void> GroupSettingsPage::confirmAndQuit(QString title, QString content,
                                                    QString confirmText, bool dissolve) {
    QPointer<GroupSettingsPage> self(this);
    const ConfirmDialogOptions options{.danger = true};
    const std::optional<bool> answer =
        co_await showConfirmDialog(this, title, content, confirmText, options);
    // A dialog closed without an answer gives an empty optional, which differs from true and so
    // counts as a no.
    if (!self || answer != true) co_return;
    const qint64 id = conv_.id;
    const QString refusal =
        app::tr(dissolve ? QStringLiteral("im.dissolveFailed") : QStringLiteral("im.leaveFailed"));
    // Marked before the request: the server tells every member, this user too, before it answers.
    QPointer<ConversationListNotifier> conversations = &container_.read(conversationListProvider);
    conversations->setEndingByUser(id, true);
    bool ok = false;
    // Takes the mark back on each way out that is not a success: refusal, exception, or a page
    // closed before a refusal arrived. After a success the mark stays. ok is captured by reference
    // and must be declared before the guard, so that it still exists when the guard runs. The
    // notifier is held by a QPointer because it may be gone by then.
    auto unmark = qScopeGuard([conversations, id, &ok] {
        if (!ok && conversations) conversations->setEndingByUser(id, false);
    });
    engine::ProviderContainer& container = container_;
    const quint64 session = container.sessionNumber();
    try {
        ImApi& api = container.read(imApiProvider);
        if (dissolve)
            ok = co_await api.dissolveConversation(id);
        else
            ok = co_await api.leaveConversation(id);
        // The group is no longer the user's, also when this page was closed meanwhile.
        if (ok && conversations && container.sessionNumber() == session)
            conversations->removeConversation(id);
        // Tested after the list was updated, not before, so that closing the page early does not
        // leave the abandoned group in the list.
        if (!self) co_return;
        if (!ok) {
            notify(refusal, AppTheme::kError);
            co_return;
        }
        notify(app::tr(dissolve ? QStringLiteral("im.groupDissolved")
                                : QStringLiteral("im.groupLeft")),
               AppTheme::kSuccess);
        // Comes last because the handler may pop and destroy the page. The true tells the opener
        // that the group is gone, unlike the empty value from the back button.
        close(QVariant(true));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) notifyFailure(refusal, failure);
    }
}

}  // namespace app
