/*
 * Shows one conversation as a header, an error strip, the message list, the composer and a snack
 * bar, and runs the actions started from them. User actions go to the chat notifier of conv_.id;
 * its changes come back through onState, which renders them and follows new messages. A watch on
 * the conversation list feeds the mention badge, the mute-all lock and the group membership. Slow
 * work runs in coroutines that hold a QPointer to the page and test it before touching the page
 * again. The paths that close the chat share leaving_ and ownPages_, so that the user's own exit
 * isn't taken for a removal.
 */
#include "features/im/pages/chat_page.h"

#include <QApplication>
#include <algorithm>
#include <utility>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "core/shell/glyph_painter.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/notification/notification_service.h"
#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "core/utils/layout.h"
#include "core/utils/received_file_opener.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "engine/state/watch.h"
#include "features/im/pages/action_menu.h"
#include "features/im/pages/chat_attachments.h"
#include "features/im/pages/chat_call_peer.h"
#include "features/im/pages/chat_header_content.h"
#include "features/im/pages/chat_menu.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/pages/meeting_password_dialog.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/widgets/bubble_file_opener.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/chat_history_dialog.h"
#include "features/im/widgets/message_actions.h"
#include "features/im/widgets/message_actions_sheet.h"
#include "features/im/widgets/message_list_view.h"
#include "features/im/widgets/read_receipt_label.h"
#include "features/im/widgets/read_receipt_sheet.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/screens/screens.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_owner.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/media_saver.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

const auto kMentionBadge = QStringLiteral("有人@你");
const auto kPeerNotFound = QStringLiteral("未找到对方用户，请稍后再试");
const auto kInvalidInvite = QStringLiteral("无效的会议邀请");
const auto kDownloading = QStringLiteral("正在下载...");
const auto kCannotOpen = QStringLiteral("无法打开文件：");
const auto kDownloadFailed = QStringLiteral("下载失败：");
// The call types startCall takes. A tapped call record passes its own callType() through
// unchanged, so both must use the same numbering.
constexpr int kCallAudio = 1;
constexpr int kCallVideo = 2;
constexpr QRgb kStripColor = 0xFFFFF4E0;
constexpr QRgb kToastColor = 0xFF323232;

QToolButton* headerButton(const QString& glyph, const QString& tooltip, const QString& name,
                          QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(plainToolTip(tooltip));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    // The focus frame is joined to the button's own rules in one string, because a second
    // setStyleSheet would replace the first.
    b->setStyleSheet(QStringLiteral("QToolButton{font-size:18px;color:#1A1A1A;border:none;"
                                    "border-radius:6px;}QToolButton:hover{background:#E9ECEF;}") +
                     KeyboardTap::focusFrameSheet(QStringLiteral("QToolButton")));
    return b;
}

constexpr int kHeaderIconSize = 20;

// Draws the icon in the screen's real pixels. With a ratio of 2 the pixmap has 40 by 40 pixels,
// yet the painting below still uses 20 by 20 logical units, because the ratio is set on the pixmap
// before the painter starts.
QIcon videoCameraIcon() {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kHeaderIconSize, kHeaderIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    GlyphPainter::paint(painter, QRectF(0, 0, kHeaderIconSize, kHeaderIconSize),
                        GlyphPainter::Glyph::videoCamera, QColor(0x1A, 0x1A, 0x1A));
    // Painting ends before the icon takes its copy, as a pixmap should not be copied while a
    // painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

// The two stretches hold the content in the vertical middle. Adding it to the layout makes the new
// widget its parent, so callers may pass content that has none yet.
QWidget* centred(QWidget* content, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->addStretch(1);
    l->addWidget(content, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return w;
}

// An exception_ptr can only be examined by throwing it again. The text of a standard exception is
// read as UTF-8 and anything else becomes "?". |e| must not be null, which both callers test
// first.
QString errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

}  // namespace

// Builds the widgets, connects them and opens the chat last. The same widgets later serve other
// conversations through setConversation, so the handlers read conv_ when they run instead of
// capturing an id here.
ChatPage::ChatPage(engine::ProviderContainer& container, ConversationModel conversation,
                   bool embedded, QWidget* parent)
    : QWidget(parent), container_(container), conv_(std::move(conversation)), embedded_(embedded) {
    setObjectName(QStringLiteral("chatPage"));
    // Its dialogs act for this chat: they close when it goes (the wide layout is rebuilt at the
    // breakpoint) instead of asking on for nobody.
    dialog_owner::mark(this);
    KeyboardTap::enterPressesButtons(this);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatPage{background:#F5F6F8;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("chatHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setStyleSheet(QStringLiteral("#chatHeader{background:white;}"));
    header_->setFixedHeight(embedded_ ? kEmbeddedHeaderHeight : AppTheme::kTopBarHeight);
    auto* hl = new QHBoxLayout(header_);
    hl->setContentsMargins(embedded_ ? 16 : 4, 0, 8, 0);
    // Only a page on the router's stack has somewhere to go back to, so the embedded form gets no
    // arrow and a wider left margin in its place.
    if (!embedded_) {
        back_ = headerButton(QStringLiteral("\u2190"), app::tr(QStringLiteral("common.back")),
                             QStringLiteral("backButton"), header_);
        hl->addWidget(back_);
        connect(back_, &QToolButton::clicked, this, [this] {
            if (engine::Router* r = rootNavigatorKey.router()) r->pop();
        });
    }
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    title_ = new PlainLabel(header_);
    title_->setObjectName(QStringLiteral("chatTitle"));
    title_->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    badge_ = new PlainLabel(QStringLiteral("@ ") + kMentionBadge, header_);
    badge_->setObjectName(QStringLiteral("mentionBadge"));
    badge_->setStyleSheet(QStringLiteral("background:#FDECEC;color:#F56C6C;border-radius:9px;"
                                         "padding:1px 8px;font-size:11px;"));
    titleRow->addWidget(title_, 0);
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    subtitle_ = new PlainLabel(header_);
    subtitle_->setObjectName(QStringLiteral("chatSubtitle"));
    subtitle_->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
    titles->addStretch(1);
    titles->addLayout(titleRow);
    titles->addWidget(subtitle_);
    titles->addStretch(1);
    // The titles take all the spare width, which keeps the buttons at the right edge.
    hl->addLayout(titles, 1);
    // No common font has a video-camera character: the button draws the shell's glyph.
    videoCall_ = headerButton(QString(), app::tr(QStringLiteral("im.videoCall")),
                              QStringLiteral("videoCallButton"), header_);
    videoCall_->setIcon(videoCameraIcon());
    videoCall_->setIconSize(QSize(kHeaderIconSize, kHeaderIconSize));
    audioCall_ = headerButton(QStringLiteral("\u260E"), app::tr(QStringLiteral("im.audioCall")),
                              QStringLiteral("audioCallButton"), header_);
    more_ = headerButton(QStringLiteral("\u22EF"), app::tr(QStringLiteral("im.more")),
                         QStringLiteral("moreButton"), header_);
    hl->addWidget(videoCall_);
    hl->addWidget(audioCall_);
    hl->addWidget(more_);
    connect(videoCall_, &QToolButton::clicked, this, [this] { startCall(kCallVideo); });
    connect(audioCall_, &QToolButton::clicked, this, [this] { startCall(kCallAudio); });
    connect(more_, &QToolButton::clicked, this, &ChatPage::showChatMenu);
    layout->addWidget(header_);
    rule_ = new QWidget(this);
    rule_->setFixedHeight(1);
    rule_->setAttribute(Qt::WA_StyledBackground);
    rule_->setStyleSheet(QStringLiteral("background:#E5E6EB;"));
    layout->addWidget(rule_);

    // Message area.
    errorStrip_ = new QWidget(this);
    errorStrip_->setObjectName(QStringLiteral("errorStrip"));
    errorStrip_->setAttribute(Qt::WA_StyledBackground);
    // name() gives the colour as "#fff4e0", without the alpha byte of the constant.
    errorStrip_->setStyleSheet(
        QStringLiteral("#errorStrip{background:%1;}").arg(QColor(kStripColor).name()));
    auto* sl = new QHBoxLayout(errorStrip_);
    sl->setContentsMargins(12, 2, 8, 2);
    auto* cloud = new PlainLabel(QStringLiteral("\u2601\u0338"), errorStrip_);
    cloud->setStyleSheet(QStringLiteral("color:#E6A23C;font-size:14px;"));
    sl->addWidget(cloud);
    errorStripText_ = new PlainLabel(errorStrip_);
    errorStripText_->setStyleSheet(QStringLiteral("color:#8A5A00;font-size:12px;"));
    // The text's own width is ignored, so a long error can't widen the page; render puts the full
    // text into the tooltip.
    errorStripText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sl->addWidget(errorStripText_, 1);
    auto* stripRetry = new QPushButton(app::tr(QStringLiteral("common.retry")), errorStrip_);
    stripRetry->setObjectName(QStringLiteral("stripRetry"));
    stripRetry->setFlat(true);
    stripRetry->setStyleSheet(QStringLiteral(
        "QPushButton{color:#2F6BFF;background:transparent;border:none;font-size:12px;}"));
    sl->addWidget(stripRetry);
    connect(stripRetry, &QPushButton::clicked, this, [this] { chat().load(); });
    errorStrip_->hide();
    layout->addWidget(errorStrip_);

    body_ = new QStackedWidget(this);
    auto* spinner = new QProgressBar;
    // Equal limits of zero turn the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    loadingView_ = centred(spinner, body_);
    auto* errorBox = new QWidget;
    auto* el = new QVBoxLayout(errorBox);
    errorText_ = new PlainLabel(errorBox);
    errorText_->setObjectName(QStringLiteral("errorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorText_->setStyleSheet(QStringLiteral("color:#666666;font-size:14px;"));
    auto* retry = new QPushButton(app::tr(QStringLiteral("common.retry")), errorBox);
    retry->setObjectName(QStringLiteral("retryButton"));
    el->addWidget(errorText_);
    el->addWidget(retry, 0, Qt::AlignHCenter);
    connect(retry, &QPushButton::clicked, this, [this] { chat().load(); });
    errorView_ = centred(errorBox, body_);
    list_ = new MessageListView(body_);
    list_->setObjectName(QStringLiteral("messageList"));
    body_->addWidget(loadingView_);
    body_->addWidget(errorView_);
    body_->addWidget(list_);
    // Only a starting value: the render in openChat chooses the view from the chat's state.
    body_->setCurrentWidget(list_);
    layout->addWidget(body_, 1);

    composer_ = new ChatComposer(this);
    layout->addWidget(composer_);
    // Starts with the current id; openChat hands over the new one after each switch.
    attachments_ = new ChatAttachments(conv_.id, this);
    composer_->setAttachments(attachments_);
    connect(attachments_, &ChatAttachments::sent, this, [this] { scrollToBottom(); });
    connect(attachments_, &ChatAttachments::failed, this, &ChatPage::showError);
    connect(composer_, &ChatComposer::sent, this, [this] { scrollToBottom(); });

    connect(list_, &MessageListView::scrolled, this, &ChatPage::onScroll);
    // The list reports only ids. The message may have changed or gone since its bubble was built,
    // so the handlers that depend on it look it up again and check its owner or type before
    // acting.
    connect(list_, &MessageListView::retryRequested, this, [this](qint64 id) {
        const auto m = messageById(id);
        if (m && isMine(*m) && m->sendFailed) chat().resendLocal(id);
    });
    connect(list_, &MessageListView::readLabelTapped, this, [this](qint64 id) {
        if (conv_.isGroup()) showReadDetail(id);
    });
    connect(list_, &MessageListView::callTapped, this, [this](qint64 id) {
        const auto m = messageById(id);
        if (m && m->type == message_type::kCallRecord) startCall(m->callType());
    });
    connect(list_, &MessageListView::inviteTapped, this, [this](qint64 id) {
        const auto m = messageById(id);
        if (m && m->type == message_type::kMeetingInvite) joinInvitedMeeting(*m);
    });
    connect(list_, &MessageListView::quoteTapped, this,
            [this](qint64 replyToId) { jumpToMessage(replyToId, false); });
    connect(list_, &MessageListView::longPressed, this,
            [this](qint64 id, QPoint) { showActionSheet(id); });
    connect(list_, &MessageListView::contextMenuRequested, this, &ChatPage::showContextMenu);
    // readLabel looks the counts up when it is called, not when it is set here.
    list_->setReadLabelFunction([this](const MessageModel& m) { return readLabel(m); });

    snack_ = new ChatSnackBar(this);

    // The mention mark follows the conversation list.
    const ConversationListState& listState = engine::watch(
        container_, conversationListProvider, this, [this](const ConversationListState& next) {
            // Starts from the conversation's own flag, so a chat that is missing from the list
            // keeps its mark.
            bool hasAt = conv_.hasAt;
            for (const ConversationModel& c : next.list)
                if (c.id == conv_.id) hasAt = c.hasAt;
            if (hasAt != hasAt_) {
                hasAt_ = hasAt;
                renderHeader();
            }
            // The composer is touched only when the mute-all value really changed, not on every
            // list update.
            if (followMuteAll(next)) applyComposerLock();
            followMembership(next);
        });
    // The handler above serves later updates; the state that is already there is applied here by
    // the same rule.
    hasAt_ = conv_.hasAt;
    for (const ConversationModel& c : listState.list)
        if (c.id == conv_.id) hasAt_ = c.hasAt;

    // Must stay last: it renders into the widgets made above and starts the subscription.
    openChat();
}

// The subscription ends before the rest, so no state change reaches a page that is being
// destroyed. The composer can still be used here, because child widgets are deleted later, by the
// QWidget destructor.
ChatPage::~ChatPage() {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    chatSubscription_.cancel();
    leave();
    composer_->dismissMention();
}

// Looked up on each call rather than kept, so that after setConversation the same code reaches the
// new chat's notifier.
ChatNotifier& ChatPage::chat() const { return container_.read(chatProvider(conv_.id)); }

// Paired with leave through entered_: repeated show events report the conversation once, and leave
// takes back only what was reported. The service may be null; then only the flag changes.
void ChatPage::enter() {
    if (entered_) return;
    entered_ = true;
    if (NotificationService* n = container_.read(imEnvironmentProvider).notifications)
        n->enterConversation(conv_.id);
}

// Reports conv_.id, so it has to run before conv_ is replaced, as it does in setConversation.
void ChatPage::leave() {
    if (!entered_) return;
    entered_ = false;
    if (NotificationService* n = container_.read(imEnvironmentProvider).notifications)
        n->leaveConversation(conv_.id);
}

void ChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    enter();
    // The page can be shown in a different window than last time, so the filter moves along with
    // it. A page that is its own window gets no filter.
    if (QWidget* w = window(); w != this && w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
    catchUpLater();
    // After the push has settled, so that the page on top is this one: the keys reach it.
    if (!embedded_ && !event->spontaneous()) QTimer::singleShot(0, this, [this] { takeKeyboard(); });
}

// Runs a turn after showEvent, when the page may already be hidden or covered again, hence the
// fresh checks.
void ChatPage::takeKeyboard() {
    if (!isVisible() || !isTopPage()) return;
    // An open popup, modal dialog or overlay keeps the keyboard; otherwise its keys would land in
    // the chat.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        ModalOverlay::topmostOn(ModalOverlay::hostFor(this)))
        return;
    // Not where Qt's chain left it when the page below went (the back arrow): typing at once
    // goes into the input.
    QWidget* target = lastFocus_;
    if (!target || !target->isVisible() || !target->isEnabled()) target = composer_->input();
    // With the input disabled the page itself takes the focus, so that Escape still arrives at
    // keyPressEvent.
    if (!target->isEnabled()) target = this;
    target->setFocus(Qt::OtherFocusReason);
}

// The router's page may be a container around this widget, so being inside it counts too. The
// embedded form is never the top page, which keeps Escape from popping the page that holds it.
bool ChatPage::isTopPage() const {
    engine::Router* router = rootNavigatorKey.router();
    const QWidget* top = router ? router->currentPage() : nullptr;
    return !embedded_ && top && (top == this || top->isAncestorOf(this));
}

void ChatPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isTopPage()) {
        // No null test is needed: isTopPage is true only when there is a router.
        rootNavigatorKey.router()->pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Used when the page is shown and when its window is no longer minimised. Visibility is tested
// when the timer fires, since the page may have been hidden in between.
void ChatPage::catchUpLater() {
    // A turn later, once the window's own state (restored, shown from the tray) is known.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) chat().catchUp();
    });
}

// Any state change that leaves the window not minimised counts, maximising included. The event is
// passed on, so the window still handles it itself.
bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange &&
        !watchedWindow_->isMinimized())
        catchUpLater();
    return QWidget::eventFilter(watched, event);
}

void ChatPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        // Kept for takeKeyboard, but only when the focus lay inside this page; otherwise it is
        // cleared and the input is chosen next time.
        QWidget* focus = window()->focusWidget();
        lastFocus_ = focus && isAncestorOf(focus) ? focus : nullptr;
    }
    // A minimised window hides its pages spontaneously; the background flag covers that.
    if (!event->spontaneous()) leave();
}

bool ChatPage::isListed(const ConversationListState& list) const {
    return std::any_of(list.list.cbegin(), list.list.cend(),
                       [this](const ConversationModel& c) { return c.id == conv_.id; });
}

void ChatPage::followMembership(const ConversationListState& list) {
    // A list that is loading or has failed says nothing about membership; reading it would turn a
    // missing entry into a removal.
    if (!conv_.isGroup() || list.isLoading || list.error) return;
    const bool listed = isListed(list);
    // A group that leaves the user's list while the chat is open, other than by this user's
    // delete or leave or its dissolution, is no longer the user's: someone removed them. One that
    // comes back means the user was added again. The list drops a dissolved group before the
    // chat hears of it, and a delete from the list's menu leaves this page up in the wide layout.
    const bool ended = container_.read(conversationListProvider).endedWithoutRemoval(conv_.id);
    // listed_ still holds the previous answer here, so only the step from listed to unlisted
    // counts. A group that was not in the list when the chat opened is therefore not marked as
    // removed.
    if (listed_ && !listed && !leaving_ && !ended && !chat().state().dissolved)
        chat().setRemoved(true);
    if (listed) chat().setRemoved(false);
    const bool dropped = listed_ && !listed;
    listed_ = listed;
    // The drop may also be the end of this user's own exit; closeAfterOwnExit sorts that out and
    // does nothing for a removal by others.
    if (dropped) closeAfterOwnExit();
}

// Copies mute-all from the list's entry into conv_ and returns true only when it changed. A
// conversation that isn't in the list keeps the value it has.
bool ChatPage::followMuteAll(const ConversationListState& list) {
    for (const ConversationModel& c : list.list) {
        if (c.id != conv_.id) continue;
        if (c.muteAll == conv_.muteAll) return false;
        conv_.muteAll = c.muteAll;
        return true;
    }
    return false;
}

void ChatPage::applyComposerLock() {
    // Nobody is exempt from mute-all, the group's owner included.
    composer_->setChat(&chat(), conv_.isGroup(), conv_.isGroup() && conv_.muteAll == 1);
}

// The part of opening a chat that the constructor and setConversation share. listed_ is set first,
// so that the next list update is compared with this chat's presence and not with that of the chat
// shown before.
void ChatPage::openChat() {
    listed_ = isListed(container_.readState(conversationListProvider));
    // The notifier may still carry a removal mark from an earlier time; being in the list
    // disproves it.
    if (listed_) chat().setRemoved(false);
    ChatNotifier& notifier = chat();
    list_->setCurrentUserId(notifier.currentUserId());
    list_->setReadTapEnabled(conv_.isGroup());
    attachments_->setConversationId(conv_.id);
    followMuteAll(container_.readState(conversationListProvider));
    applyComposerLock();
    chatSubscription_ = container_.listen(
        chatProvider(conv_.id),
        [this](const ChatState& previous, const ChatState& next) { onState(previous, next); });
    // Cleared before rendering, so that a state change during it isn't measured against the chat
    // shown before.
    shownCount_ = 0;
    shownNewestId_.reset();
    // A snapshot: rendering can scroll the list to its top, which starts a page load that
    // replaces the chat's state.
    const auto state = notifier.stateSnapshot();
    render(*state);
    shownCount_ = state->messages.size();
    if (!state->messages.isEmpty()) shownNewestId_ = state->messages.last().id;
    renderHeader();
    // After the first frame, as the chat may be shown from inside another build.
    QTimer::singleShot(0, this, [this] { loadAndFollow(); });
}

// With the same id only the data is refreshed, and the subscription, draft and scroll position
// stay. With another id the old chat is taken down and the new one opened in the same widgets.
void ChatPage::setConversation(const ConversationModel& conversation) {
    if (conversation.id == conv_.id) {
        conv_ = conversation;
        // When the list has an entry for this chat, its mute-all value wins over the one passed
        // in.
        followMuteAll(container_.readState(conversationListProvider));
        applyComposerLock();
        renderHeader();
        return;
    }
    // leave clears entered_, so its value is saved first. The new chat is then reported as entered
    // only if the old one was on screen.
    const bool shown = entered_;
    leave();
    chatSubscription_.cancel();
    conv_ = conversation;
    if (shown) enter();
    composer_->reset();
    // The flag belongs to the old chat; left set, it would suppress the new chat's removal mark
    // and its dissolution notice.
    leaving_ = false;
    hasAt_ = conv_.hasAt;
    for (const ConversationModel& c : container_.readState(conversationListProvider).list)
        if (c.id == conv_.id) hasAt_ = c.hasAt;
    openChat();
}

QCoro::Task<void> ChatPage::loadAndFollow() {
    QPointer<ChatPage> self(this);
    const qint64 id = conv_.id;
    co_await chat().load();
    // The id is compared as well, because the page may show another chat by now, whose scroll
    // position this load must not move.
    if (!self || conv_.id != id) co_return;
    scrollToBottom(false);
}

void ChatPage::onState(const ChatState& previous, const ChatState& next) {
    render(next, &previous);
    composer_->showState(next);
    const qsizetype count = next.messages.size();
    const std::optional<qint64> newest =
        next.messages.isEmpty() ? std::nullopt : std::optional<qint64>(next.messages.last().id);
    // Growth at the end (sent, received, reloaded) follows; an older page put in front does not.
    if (count > shownCount_ && newest != shownNewestId_) scrollToBottom();
    shownCount_ = count;
    shownNewestId_ = newest;
    // Reacts to the change, not to the state, so later updates of a dissolved chat don't open the
    // dialog again.
    if (next.dissolved && !previous.dissolved && !leaving_) {
        if (!container_.read(conversationListProvider).isEndingByUser(conv_.id))
            onConversationDissolved();
        else
            closeAfterOwnExit();
    }
}

void ChatPage::closeAfterOwnExit() {
    // The user's own dissolve or leave needs no notice; its settings page closes this chat when it
    // returns. Once that page went (Back while the server worked on it), the chat closes by itself.
    ownPages_.removeAll(nullptr);
    // Pages destroyed meanwhile left null entries, which had to go first for isEmpty to tell
    // whether a settings page is still up.
    if (leaving_ || !ownPages_.isEmpty()) return;
    if (!container_.read(conversationListProvider).isEndingByUser(conv_.id)) return;
    // The user's exit has begun but shows no result yet: the chat is neither dissolved nor gone
    // from the list, so it stays open.
    if (!chat().state().dissolved && isListed(container_.readState(conversationListProvider)))
        return;
    // Set before the call is queued, so that a second trigger in the meantime doesn't queue
    // another close.
    leaving_ = true;
    // Not inside the state listener: closing may take this page away.
    QMetaObject::invokeMethod(this, [this] { closeChat(); }, Qt::QueuedConnection);
}

// Messages that are there are never replaced by the spinner or the error view. Those two need an
// empty list; with messages present an error goes to the strip above them.
void ChatPage::render(const ChatState& state, const ChatState* previous) {
    const bool empty = state.messages.isEmpty();
    if (state.isLoading && empty) {
        body_->setCurrentWidget(loadingView_);
    } else if (state.error && empty) {
        errorText_->setText(*state.error);
        body_->setCurrentWidget(errorView_);
    } else {
        body_->setCurrentWidget(list_);
    }
    const bool strip = state.error && !empty;
    errorStrip_->setVisible(strip);
    if (strip) {
        errorStripText_->setText(*state.error);
        errorStripText_->setToolTip(plainToolTip(*state.error));
    }
    // The list is rebuilt only when its messages change, and grows by the new rows alone when
    // messages were appended; new read positions only relabel the bubbles whose label they
    // change; the composer's changes leave it alone.
    const bool sameList = previous && state.isLoadingMore == previous->isLoadingMore;
    // Without a previous state, as from openChat, both flags are false and the list is set in
    // full. The members are compared by shared storage, not by content, so an equal copy costs no
    // more than a needless relabelling.
    const bool labelsChanged = previous && (!state.members.isSharedWith(previous->members) ||
                                            state.readReceiptEnabled != previous->readReceiptEnabled);
    // sameList has to be tested first: it is false when |previous| is null, which the right side
    // dereferences.
    if (sameList && state.messages.sharesStorageWith(previous->messages)) {
        if (labelsChanged) list_->refreshReadLabels();
    } else if (sameList && state.messages.extends(previous->messages)) {
        // Going from 30 messages to 32 appends the rows at 30 and 31.
        list_->appendMessages(QList<MessageModel>(state.messages.begin() + previous->messages.size(),
                                                  state.messages.end()));
        if (labelsChanged) list_->refreshReadLabels();
    } else {
        // A change of isLoadingMore also ends here, because this is the only call that passes the
        // flag to the list.
        list_->setMessages(state.messages.toList(), state.isLoadingMore);
    }
    composer_->showState(state);
}

// rule_ is left alone, so the thin line stays when the bar is hidden.
void ChatPage::renderHeader() {
    const ChatHeaderContent content = chatHeaderContent(conv_, embedded_, hasAt_);
    header_->setVisible(content.bar);
    title_->setText(content.title);
    title_->setToolTip(plainToolTip(content.title));
    badge_->setVisible(content.mentionBadge);
    subtitle_->setText(content.subtitle);
    videoCall_->setVisible(content.callButtons);
    audioCall_->setVisible(content.callButtons);
    more_->setVisible(content.moreButton);
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The snack bar lies outside the layout, so a visible one has to be placed again by hand.
    if (snack_->isVisible()) snack_->place();
}

bool ChatPage::isMine(const MessageModel& m) const {
    return m.senderId == chat().currentUserId();
}

// Returns a copy, which stays valid when the chat's state is replaced; none when the id is not
// among the loaded messages.
std::optional<MessageModel> ChatPage::messageById(qint64 id) const {
    const ChatState& state = chat().state();
    const auto index = state.messages.indexOf(id);
    if (!index) return std::nullopt;
    return state.messages[*index];
}

std::optional<QString> ChatPage::readLabel(const MessageModel& m) const {
    const ChatNotifier& notifier = chat();
    read_receipt::LabelInput in{.receiptsEnabled = notifier.state().readReceiptEnabled,
                                .mine = isMine(m),
                                .isGroup = conv_.isGroup()};
    // Most bubbles carry none: the counts are looked up only for the user's delivered messages.
    if (!read_receipt::applies(m, in)) return std::nullopt;
    in.readCount = notifier.readCountOf(m.id);
    in.othersCount = notifier.othersCount();
    return read_receipt::label(m, in);
}

void ChatPage::scrollToBottom(bool animated) {
    // Two turns: the list lays out the new rows first.
    QTimer::singleShot(0, this, [this, animated] {
        // Both timers have the page as their context, so a page destroyed in between cancels the
        // scroll.
        QTimer::singleShot(0, this, [this, animated] { list_->scrollToBottom(animated); });
    });
}

// Only a message whose bubble exists can be scrolled to. For any other, a tapped quote (|fallback|
// false) does nothing, while a choice from the history dialog goes to the end of the list with a
// notice.
void ChatPage::jumpToMessage(qint64 id, bool fallback) {
    if (list_->isMessageBuilt(id)) {
        list_->scrollToMessage(id, kJumpAlignment, kJumpMs);
        return;
    }
    if (!fallback) return;
    QTimer::singleShot(0, this, [this] {
        list_->scrollToBottom(true);
        toast(app::tr(QStringLiteral("im.chatHistoryJumped")));
    });
}

// Scroll events keep coming while the view is near the top. isLoadingMore keeps them from starting
// a second load, and hasMore stops the requests once nothing older is left.
void ChatPage::onScroll() {
    if (list_->scrollOffset() > kLoadMoreThreshold) return;
    const ChatState& state = chat().state();
    if (state.isLoadingMore || !state.hasMore) return;
    loadMoreKeepingView();
}

QCoro::Task<void> ChatPage::loadMoreKeepingView() {
    QPointer<ChatPage> self(this);
    const qint64 id = conv_.id;
    // Measured before the request, since the list is rebuilt while it is awaited.
    const qsizetype countBefore = chat().state().messages.size();
    const int extentBefore = list_->maxScrollExtent();
    const int offsetBefore = list_->scrollOffset();
    co_await chat().loadMore();
    if (!self || conv_.id != id) co_return;
    QTimer::singleShot(0, this, [this, countBefore, extentBefore, offsetBefore] {
        // A load that failed or brought nothing leaves the count as it was, and the view is not
        // moved.
        if (chat().state().messages.size() <= countBefore) return;
        const int extentAfter = list_->maxScrollExtent();
        // The rows added above push the old ones down by the growth in extent. With an extent of
        // 1000 before and 1600 after, an offset of 40 becomes 640 and the same messages stay in
        // view.
        if (extentAfter > extentBefore)
            list_->jumpTo(offsetBefore + extentAfter - extentBefore);
    });
}

void ChatPage::toast(const QString& text) { showSnack(text, kToastColor, kToastMs); }

void ChatPage::showError(const QString& text) { showSnack(text, AppTheme::kError, kErrorMs); }

void ChatPage::showSnack(const QString& text, QRgb color, int ms) {
    snack_->showText(text, color, ms);
}

QString ChatPage::lastSnackText() const { return snack_->text(); }

void ChatPage::closeChat() {
    // exchange empties ownPages_ before the loop, so that a page's removal can't alter the list
    // being walked, should it resume openGroupSettings.
    engine::Router* r = rootNavigatorKey.router();
    // What this chat opened for itself (its group settings) goes with it, on top or not.
    for (const QPointer<QWidget>& page : std::exchange(ownPages_, {}))
        if (r && page) r->remove(page);
    // Sent in both forms. The embedded page is not on the router's stack, so for it this signal is
    // the whole of closing.
    emit closeRequested();
    if (embedded_ || !r) return;
    // Also under another page (a call, a viewer, another chat): Back never returns to it.
    if (r->remove(this)) return;
    // The router has no entry for this widget itself. If the page on top contains it, that page is
    // popped instead.
    QWidget* top = r->currentPage();
    if (top && top->isAncestorOf(this)) r->pop();
}

// The entries are worked out from conv_ at each opening, so the menu follows a switch of
// conversation.
void ChatPage::showChatMenu() {
    auto* menu = new ActionMenu(this);
    menu->setObjectName(QStringLiteral("chatMenu"));
    addChatMenuEntries(*menu, chatMenuItems(conv_));
    connect(menu, &ActionMenu::chosen, this, [this](const QString& value) {
        if (value == chatMenuValue(ChatMenuItem::History))
            showChatHistory();
        else if (value == chatMenuValue(ChatMenuItem::Settings))
            openGroupSettings();
        else if (value == chatMenuValue(ChatMenuItem::Delete))
            confirmDeleteConversation();
    });
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

QCoro::Task<void> ChatPage::confirmDeleteConversation() {
    QPointer<ChatPage> self(this);
    const qint64 id = conv_.id;
    const std::optional<bool> ok = co_await showConfirmDialog(
        this, app::tr(QStringLiteral("im.deleteConversation")),
        app::tr(QStringLiteral("im.deleteForMeTip")), app::tr(QStringLiteral("common.delete")),
        {.danger = true});
    // |ok| is empty when the dialog closed without an answer, and an empty optional differs from
    // true, so only a clear yes goes on.
    if (!self || ok != true) co_return;
    // The group leaves the list because of this delete, not because the user was removed.
    leaving_ = true;
    const bool deleted = co_await container_.read(conversationListProvider).deleteForMe(id);
    if (!self) co_return;
    if (deleted) {
        closeChat();
    } else {
        // The chat stays open after a failure, so a later removal by someone else has to count
        // again.
        leaving_ = false;
        showError(app::tr(QStringLiteral("im.deleteFailedRetry")));
    }
}

QCoro::Task<void> ChatPage::openGroupSettings() {
    QPointer<ChatPage> self(this);
    engine::Router* router = rootNavigatorKey.router();
    if (!router) co_return;
    QWidget* page = screens::groupSettingsPage(container_, conv_);
    // The settings page is recorded so that closeChat can take it along and closeAfterOwnExit
    // waits while it is up.
    ownPages_.removeAll(nullptr);
    ownPages_.append(page);
    // The page may be destroyed before the wait ends. |pushed| is then null, and so is its entry
    // in ownPages_, so removeAll still finds it.
    const QPointer<QWidget> pushed = page;
    const QVariant result = co_await router->pushPage(page);
    if (!self) co_return;
    // Out of the stack, even while it still fades out.
    ownPages_.removeAll(pushed);
    // A result that was never set converts to false, so simply going back doesn't close the chat.
    if (result.toBool()) {
        leaving_ = true;
        closeChat();
        co_return;
    }
    // The user's dissolve or leave was heard while the settings were up, and they went back
    // before its answer.
    closeAfterOwnExit();
}

// The dialog has no cancel button and ignores clicks outside it, so the user sees the notice
// before the chat closes.
QCoro::Task<void> ChatPage::onConversationDissolved() {
    QPointer<ChatPage> self(this);
    co_await showConfirmDialog(this, app::tr(QStringLiteral("im.dissolveGroup")),
                               app::tr(QStringLiteral("im.groupDissolved")),
                               app::tr(QStringLiteral("common.ok")),
                               {.showCancel = false, .barrierDismissible = false});
    if (!self) co_return;
    closeChat();
}

// The dialog fetches the messages through a callback, so it gets those of the moment. Once the
// page is gone or shows another chat it gets an empty list, never another conversation's messages.
void ChatPage::showChatHistory() {
    QPointer<ChatPage> self(this);
    const qint64 id = conv_.id;
    ChatHistoryDialog::open(
        this, [self, id]() -> MessageList {
            if (!self || self->conv_.id != id) return {};
            return self->chat().state().messages;
        },
        [self](qint64 messageId) {
            if (self) self->jumpToMessage(messageId, true);
        });
}

QCoro::Task<void> ChatPage::startCall(int type) {
    QPointer<ChatPage> self(this);
    // Copied before the wait, as setConversation may replace conv_ meanwhile. The notifier and the
    // user id come from the same moment, so the peer is that of the chat in which the button was
    // pressed.
    const ConversationModel conv = conv_;
    ChatNotifier& notifier = chat();
    const qint64 me = notifier.currentUserId();
    co_await notifier.ensureMembersLoaded();
    if (!self) co_return;
    const auto peer = resolveCallPeer(conv, notifier.state().members, me);
    if (const auto* missing = std::get_if<CallPeerMissing>(&peer)) {
        if (*missing == CallPeerMissing::NotFound) showSnack(kPeerNotFound, kToastColor, kNoticeMs);
        co_return;
    }
    const CallPeer& p = std::get<CallPeer>(peer);
    screens::startCall(container_, p.avatarUrl, p.userId, p.name, type);
}

// The message is taken by value here and in the other coroutines that use it: the caller's copy
// may be gone after the first suspension, and a reference would dangle.
QCoro::Task<void> ChatPage::joinInvitedMeeting(MessageModel message) {
    QPointer<ChatPage> self(this);
    const qint64 id = message.inviteMeetingId();
    if (id <= 0) {
        showSnack(kInvalidInvite, kToastColor, kNoticeMs);
        co_return;
    }
    // Stays empty for a meeting without a password, and is passed on that way.
    std::optional<QString> password;
    if (message.inviteHasPassword()) {
        const QString title = message.inviteTitle();
        password = co_await MeetingPasswordDialog::ask(this, title);
        // No answer from the dialog gives up the join, rather than trying it without a password.
        if (!password) co_return;
    }
    if (!self) co_return;
    // The width is read after the password dialog, so the choice fits the window as it is now. A
    // wide window opens the meeting through the shared active-meeting state; a narrow one gets it
    // as a page of its own.
    if (isWide(window()->width())) {
        container_.read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = id,
                                .title = message.inviteTitle(),
                                .code = message.inviteCode(),
                                .password = password,
                                .visible = true});
        co_return;
    }
    engine::Router* router = rootNavigatorKey.router();
    if (!router) co_return;
    QWidget* page = screens::meetingRoomPage(container_, id, message.inviteTitle(),
                                             message.inviteCode(), password, false);
    co_await router->pushPage(page);
}

void ChatPage::showContextMenu(qint64 id, QPoint globalPos) {
    const auto m = messageById(id);
    if (!m) return;
    // The handler keeps this copy, so a choice acts on the message as it was when the menu opened,
    // even if it has left the chat's state since.
    const MessageModel message = *m;
    auto* menu = new ActionMenu(this);
    menu->setObjectName(QStringLiteral("messageMenu"));
    for (MessageAction a : message_actions::contextMenu(message, isMine(message),
                                                        QDateTime::currentDateTimeUtc()))
        menu->addEntry({}, message_actions::label(a), message_actions::value(a),
                       message_actions::isDanger(a));
    connect(menu, &ActionMenu::chosen, this,
            [this, message](const QString& value) { actOn(value, message); });
    menu->popup(globalPos);
}

// The long-press counterpart of showContextMenu; both end in actOn. This callback is not a Qt
// connection that ends with the page, so it tests |self| itself.
void ChatPage::showActionSheet(qint64 id) {
    const auto m = messageById(id);
    if (!m) return;
    const MessageModel message = *m;
    QPointer<ChatPage> self(this);
    MessageActionsSheet::open(
        this, message_actions::sheet(message, isMine(message), QDateTime::currentDateTimeUtc()),
        [self, message](const QString& value) {
            if (self) self->actOn(value, message);
        });
}

// A value that matches none of the actions does nothing. The slow actions are started without
// being awaited, so each of them reports its own failure to the user.
void ChatPage::actOn(const QString& value, const MessageModel& message) {
    if (value == message_actions::value(MessageAction::Copy)) {
        QApplication::clipboard()->setText(message.content);
        toast(app::tr(QStringLiteral("im.copied")));
    } else if (value == message_actions::value(MessageAction::Quote)) {
        chat().setReply(message.id);
        composer_->input()->setFocus();
    } else if (value == message_actions::value(MessageAction::Save)) {
        saveMedia(message);
    } else if (value == message_actions::value(MessageAction::OpenFile)) {
        openFileFromChat(message);
    } else if (value == message_actions::value(MessageAction::Revoke)) {
        revokeMessage(message.id);
    } else if (value == message_actions::value(MessageAction::Delete)) {
        deleteMessage(message.id);
    }
}

QCoro::Task<void> ChatPage::revokeMessage(qint64 id) {
    QPointer<ChatPage> self(this);
    bool ok = false;
    // An exception and a false answer lead to the same notice. Nobody awaits this task, so an
    // exception that escaped would leave the user without a word.
    try {
        ok = co_await chat().revokeMessage(id);
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    if (ok)
        showSnack(app::tr(QStringLiteral("im.recalled")), AppTheme::kSuccess, kToastMs);
    else
        showError(app::tr(QStringLiteral("im.recallFailed")));
}

// Handles failure as revokeMessage does: the page is tested after the try block, once for both
// outcomes.
QCoro::Task<void> ChatPage::deleteMessage(qint64 id) {
    QPointer<ChatPage> self(this);
    bool ok = false;
    try {
        ok = co_await chat().deleteMessage(id);
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    if (ok)
        showSnack(app::tr(QStringLiteral("im.deleted")), AppTheme::kSuccess, kToastMs);
    else
        showError(app::tr(QStringLiteral("im.deleteFailed")));
}

QCoro::Task<void> ChatPage::saveMedia(MessageModel message) {
    QPointer<ChatPage> self(this);
    const QString url = ServerConfig::instance().resolveUrl(message.fileUrl);
    const QString name =
        message_actions::saveFileName(message, QDateTime::currentMSecsSinceEpoch());
    // The handler only stores the exception, so that the page is tested before either outcome is
    // shown.
    std::exception_ptr failure;
    std::optional<QString> path;
    try {
        path = co_await MediaSaver::saveFromUrl(url, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        toast(app::tr(QStringLiteral("im.saveFailed")) + QStringLiteral(": ") + errorText(failure));
        co_return;
    }
    // Without a failure, an empty path means that the save was cancelled.
    toast(app::tr(path ? QStringLiteral("im.savedToLocal") : QStringLiteral("im.saveCancelled")));
}

QCoro::Task<void> ChatPage::openFileFromChat(MessageModel message) {
    QPointer<ChatPage> self(this);
    const QString url = ServerConfig::instance().resolveUrl(message.fileUrl);
    const QString name = message_actions::receivedFileName(message);
    // The bubble's own opener, copied: the download outlives the page when it closes meanwhile.
    ReceivedFileOpener files = list_->fileOpener().files();
    toast(kDownloading);
    std::exception_ptr failure;
    QString path;
    try {
        path = co_await files.download(url, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        toast(kDownloadFailed + errorText(failure));
        co_return;
    }
    // Comes after the page test, so a download that ends once the page is gone opens nothing.
    // Success needs no notice. Without an application the user gets the full path to find the
    // file; a refused file is named by its file name alone.
    switch (files.openCopy(path)) {
        case ReceivedFileOpener::Outcome::opened:
            break;
        case ReceivedFileOpener::Outcome::noApplication:
            toast(kCannotOpen + path);
            break;
        case ReceivedFileOpener::Outcome::refused:
            toast(kCannotOpen +
                  app::tr(QStringLiteral("im.fileNotOpenedRunnable"), {QFileInfo(path).fileName()}));
            break;
    }
}

// Reached for groups only, as the readLabelTapped handler checks that first. The sheet gets the
// readers and the others as they are at this moment.
void ChatPage::showReadDetail(qint64 id) {
    const auto m = messageById(id);
    if (!m) return;
    ChatNotifier& notifier = chat();
    ReadReceiptSheet::open(this, m->displayContent(), notifier.readersOf(id),
                           notifier.unreadersOf(id));
}

}  // namespace app
