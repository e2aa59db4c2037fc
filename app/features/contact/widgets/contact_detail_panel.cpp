/*
 * Shows one contact and offers two actions on them. The user is taken in at construction and not
 * changed afterwards, so another selection needs another panel. Sending a message creates a direct
 * conversation on the server, then updates the conversation list, the conversation selection and
 * the contact selection before navigating. A video call goes straight to the call controller.
 */
#include "features/contact/widgets/contact_detail_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/router/route_guard.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/call/models/call_state.h"
#include "features/call/providers/call_controller.h"
#include "features/contact/providers/selected_contact_notifier.h"
#include "features/contact/widgets/action_button.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/services/im_api.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kActionSpacing = 32;
}

// Leaves out empty parts, so the separator appears only between two filled ones; a user with
// neither gives an empty string, and the constructor then adds no line.
QString ContactDetailPanel::detailLine(const ContactUserModel& user) {
    QStringList parts;
    if (!user.deptName.isEmpty()) parts << user.deptName;
    if (!user.roleName.isEmpty()) parts << user.roleName;
    return parts.join(QString::fromUtf8(kDetailSeparator));
}

ContactDetailPanel::ContactDetailPanel(engine::ProviderContainer& container, ContactUserModel user,
                                       QWidget* parent)
    : QWidget(parent), container_(container), user_(std::move(user)) {
    setObjectName(QStringLiteral("contactDetailPanel"));
    auto* l = new QVBoxLayout(this);
    l->setSpacing(10);
    // With the stretch of 3 at the end, spare height splits 2 to 3: of 500 spare pixels, 200 go
    // above and 300 below, which puts the content a little above the middle.
    l->addStretch(2);
    l->addWidget(
        new AvatarWidget(
            user_.name,
            user_.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(user_.avatarUrl),
            kAvatarSize, AvatarShape::circle, this),
        0, Qt::AlignHCenter);
    auto* name = new PlainLabel(user_.name, this);
    name->setObjectName(QStringLiteral("detailName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size:22px;font-weight:700;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    l->addWidget(name);
    const QString detail = detailLine(user_);
    if (!detail.isEmpty()) {
        auto* line = new PlainLabel(detail, this);
        line->setObjectName(QStringLiteral("detailLine"));
        line->setAlignment(Qt::AlignCenter);
        line->setStyleSheet(QStringLiteral("font-size:14px;color:%1;")
                                .arg(QColor::fromRgba(AppTheme::kTextBody).name()));
        l->addWidget(line);
    }
    l->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(kActionSpacing);
    actions->addStretch();
    sendMessage_ = new ActionButton(ContactGlyph::Kind::chatBubble,
                                    app::tr(QStringLiteral("contact.sendMessage")), this);
    sendMessage_->setObjectName(QStringLiteral("sendMessageAction"));
    videoCall_ = new ActionButton(ContactGlyph::Kind::videoCamera,
                                  app::tr(QStringLiteral("contact.videoCall")), this);
    videoCall_->setObjectName(QStringLiteral("videoCallAction"));
    actions->addWidget(sendMessage_);
    actions->addWidget(videoCall_);
    actions->addStretch();
    l->addLayout(actions);
    l->addStretch(3);

    // Created last, so it is stacked above its siblings, and kept out of the layout, so
    // resizeEvent has to place it.
    notice_ = new ChatSnackBar(this);
    // The returned task is dropped; the coroutine still runs to its end, so it has to watch for
    // the panel's deletion itself.
    connect(sendMessage_, &ActionButton::tapped, this, [this] { sendMessage(); });
    connect(videoCall_, &ActionButton::tapped, this, &ContactDetailPanel::videoCall);
}

QString ContactDetailPanel::lastNotice() const {
    return notice_->text();
}

void ContactDetailPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (notice_->isVisible()) notice_->place();
}

QCoro::Task<void> ContactDetailPanel::sendMessage() {
    QPointer<ContactDetailPanel> self(this);
    ImApi& api = container_.read(imApiProvider);
    ImNewConversation options{.targetUserId = user_.id};
    std::optional<ConversationModel> created;
    try {
        created = co_await api.createConversation(conversation_type::kDirect, options);
    } catch (...) {
        created.reset();
    }
    // Comes before any member is used again: the panel can be deleted while the request runs.
    if (!self) co_return;
    if (!created) {
        // The user stays on the details; nothing else changes.
        notice_->showText(app::tr(QStringLiteral("contact.startConversationFailed")),
                          AppTheme::kError, kFailureNoticeMs);
        co_return;
    }
    const ConversationModel conversation = *created;
    // The list gets the conversation first, so whoever reacts to the selection can find it there.
    container_.read(conversationListProvider).upsertConversation(conversation);
    container_.read(selectedConvProvider).select(conversation);
    // Clearing the contact selection can remove this panel, so this is the last use of a member;
    // the navigation below needs none.
    container_.read(selectedContactProvider).set(std::nullopt);
    if (engine::Router* router = mountedRootRouter()) router->go(QLatin1String(locations::kIm));
}

// Nothing is awaited here, so the panel's lifetime needs no guard as in sendMessage.
void ContactDetailPanel::videoCall() {
    container_.read(callControllerProvider)
        .startCall(user_.avatarUrl, user_.id, user_.name, call_type::kVideo);
}

}  // namespace app
