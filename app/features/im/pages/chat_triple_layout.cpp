/*
 * Puts the conversation list beside a stack that shows either an empty notice or a chat. The
 * selection is kept in selectedConvProvider: a click in the list writes it there, the subscription
 * calls render, and render marks the row and shows the chat. A chat that asks to close clears the
 * same provider and so leads back to the empty notice. The chat widget is created on the first
 * selection and then switched from one conversation to the next.
 */
#include "features/im/pages/chat_triple_layout.h"

#include <QPointer>

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/pages/create_menu.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/widgets/conversation_list_icon.h"
#include "features/im/widgets/conversation_list_panel.h"
#include "features/screens/screens.h"
#include "shared/widgets/divider_line.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kEmptyIconSize = 72;
constexpr int kEmptyTextSize = 15;
}  // namespace

namespace {

// The menu lies on the window and may outlive the layout (a resize across the wide breakpoint or
// the end of the session rebuilds it): the steps after the choice hold only what they were given,
// and go on only while |context| is there.
QCoro::Task<void> offerNewConversation(engine::ProviderContainer& container, QPointer<QWidget> context) {
    const bool chosen = co_await CreateMenu::ask(context.data());
    if (!chosen || !context) co_return;
    // What the screen returns is not used: it adds the new group to the list itself.
    if (engine::Router* router = mountedRootRouter())
        router->pushPage(screens::newConversationPage(container));
}

}  // namespace

ChatTripleLayout::ChatTripleLayout(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("ChatTripleLayout"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panel_ = new ConversationListPanel(container_, this);
    layout->addWidget(panel_);
    layout->addWidget(makeVerticalDivider(this));

    right_ = new QStackedWidget(this);
    empty_ = new QWidget(right_);
    empty_->setObjectName(QStringLiteral("chatEmptyState"));
    empty_->setAutoFillBackground(true);
    QPalette emptyPalette = empty_->palette();
    emptyPalette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kPageBackground));
    empty_->setPalette(emptyPalette);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch();
    emptyLayout->addWidget(new ConversationListIcon(ConversationListIcon::Kind::chatBubbleOutline,
                                                    kEmptyIconSize,
                                                    QColor::fromRgba(AppTheme::kTextDisabled), empty_),
                           0, Qt::AlignCenter);
    auto* emptyText = new PlainLabel(app::tr(QStringLiteral("im.noConversations")), empty_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(QStringLiteral("font-size: %1px; color: %2;")
                                 .arg(kEmptyTextSize)
                                 .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    right_->addWidget(empty_);
    layout->addWidget(right_, 1);

    // Default way to make the chat, which setChatHost can replace. The page is made without a
    // parent; render adds it to the stack, which takes ownership.
    host_.create = [this](const ConversationModel& conversation) -> QWidget* {
        auto* page = new ChatPage(container_, conversation, true);
        // The chat went away (deleted, left, dissolved): nothing is selected any more.
        connect(page, &ChatPage::closeRequested, this,
                [this] { container_.read(selectedConvProvider).clear(); });
        return page;
    };
    // The cast holds only for a ChatPage, so a host whose create returns another type must supply
    // its own switchTo too.
    host_.switchTo = [](QWidget* chat, const ConversationModel& conversation) {
        static_cast<ChatPage*>(chat)->setConversation(conversation);
    };
    // Captures the container rather than this, so the flow does not reach back into the layout
    // after its menu closes.
    createFlow_ = [&container = container_](QWidget* context) { return offerNewConversation(container, context); };

    connect(panel_, &ConversationListPanel::conversationSelected, this, &ChatTripleLayout::select);
    // The returned task is dropped: a QCoro task starts at once and keeps running without its
    // handle.
    connect(panel_, &ConversationListPanel::createRequested, this,
            [this] { createFlow_(this); });

    subscription_ = container_.listen(
        selectedConvProvider,
        [this](const std::optional<ConversationModel>&, const std::optional<ConversationModel>&) {
            render();
        });
    // Draws a selection that already exists when the layout is built.
    render();
}

ChatTripleLayout::~ChatTripleLayout() = default;

// Replaces only the functions that are set. A chat that already exists is kept and passed to the
// switchTo now in force; a new create takes effect only if no chat has been made yet.
void ChatTripleLayout::setChatHost(ChatHost host) {
    if (host.create) host_.create = std::move(host.create);
    if (host.switchTo) host_.switchTo = std::move(host.switchTo);
    render();
}

// The flow must not be empty, since a create request calls it without a check.
void ChatTripleLayout::setCreateFlow(std::function<QCoro::Task<void>(QWidget*)> flow) {
    createFlow_ = std::move(flow);
}

bool ChatTripleLayout::showsEmptyState() const {
    return right_->currentWidget() == empty_;
}

void ChatTripleLayout::select(const ConversationModel& conversation) {
    // Selecting can run render and other listeners while the caller's reference is still in use;
    // the copy keeps the id valid for clearUnread.
    const ConversationModel chosen = conversation;
    container_.read(selectedConvProvider).select(chosen);
    container_.read(conversationListProvider).clearUnread(chosen.id);
}

void ChatTripleLayout::render() {
    // A copy: showing the chat can change the selection.
    const std::optional<ConversationModel> selected = container_.readState(selectedConvProvider);
    // The panel is given 0 when nothing is selected.
    panel_->setSelectedId(selected ? selected->id : 0);
    if (!selected) {
        // The chat stays in the stack, hidden, and the next selection reuses it.
        right_->setCurrentWidget(empty_);
        return;
    }
    if (!chat_) {
        chat_ = host_.create(*selected);
        right_->addWidget(chat_);
    } else {
        host_.switchTo(chat_, *selected);
    }
    // Comes after the switch, so a chat returning from behind the empty notice already has its new
    // conversation when it appears.
    right_->setCurrentWidget(chat_);
}

void ChatTripleLayout::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    // Set before the call is queued, so hiding and showing the layout again does not queue a
    // second refresh. With this as the context, Qt drops the queued call if the layout is
    // destroyed first.
    refreshedOnce_ = true;
    // Every new layout refreshes the list once, after its first frame.
    QMetaObject::invokeMethod(
        this, [this] { container_.read(conversationListProvider).refresh(); }, Qt::QueuedConnection);
}

}  // namespace app
