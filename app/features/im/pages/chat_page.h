#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "engine/state/subscription.h"
#include "features/im/models/conversation_model.h"
#include "features/im/models/message_model.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatAttachments;
class ChatComposer;
class ChatNotifier;
class ChatSnackBar;
class MessageListView;
struct ChatState;
struct ConversationListState;

// The screen of one conversation: header, messages, reply strip and composer. As a page (pushed on
// a navigator) it has an app bar and closes itself; embedded (wide chat layout, meeting room) it
// fills its host and emits closeRequested instead. setConversation switches in place.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmbeddedHeaderHeight = 56;
    static constexpr int kLoadMoreThreshold = 50;
    static constexpr int kScrollToEndMs = 200;
    static constexpr int kJumpMs = 250;
    static constexpr double kJumpAlignment = 0.4;
    static constexpr int kToastMs = 2000;
    static constexpr int kErrorMs = 4000;
    static constexpr int kNoticeMs = 4000;

    ChatPage(engine::ProviderContainer& container, ConversationModel conversation, bool embedded,
             QWidget* parent = nullptr);
    ~ChatPage() override;

    const ConversationModel& conversation() const { return conv_; }
    bool isEmbedded() const { return embedded_; }
    // The host rebuilt the screen with |conversation|: same id, only the record is refreshed;
    // another id leaves the old chat and opens the new one.
    void setConversation(const ConversationModel& conversation);

    void scrollToBottom(bool animated = true);
    // Scrolls message |id| into view when its row is built; otherwise, with |fallback|, goes to
    // the end and says so.
    void jumpToMessage(qint64 id, bool fallback = false);
    void showChatMenu();
    void showChatHistory();
    void toast(const QString& text);
    void showError(const QString& text);
    // A snack bar in |color| for |ms|.
    void showSnack(const QString& text, QRgb color, int ms);

    std::optional<QString> readLabel(const MessageModel& message) const;
    QString lastSnackText() const;

    ChatComposer* composer() const { return composer_; }
    MessageListView* messageList() const { return list_; }

signals:
    // The chat closes (deleted, left, dissolved); the page form also pops itself.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The chat counts as open for notifications and read marks only while it is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The page form goes back on Escape, as its back arrow does; what lies over it (the mention
    // picker, a menu, a dialog) takes the key first.
    void keyPressEvent(QKeyEvent* event) override;
    // The window coming back from minimised shows the chat again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChatNotifier& chat() const;
    // The page form is the root navigator's page on top.
    bool isTopPage() const;
    // Once a show of the page form has settled: the keyboard goes where the user left it in the
    // chat, else to the input (the page while the input is locked), unless a dialog or a menu
    // holds it.
    void takeKeyboard();
    void enter();
    void leave();
    void catchUpLater();
    void openChat();
    void onState(const ChatState& previous, const ChatState& next);
    // |previous|, when given, is the state the screen shows now: only what changed is redone.
    void render(const ChatState& state, const ChatState* previous = nullptr);
    void renderHeader();
    bool isListed(const ConversationListState& list) const;
    // The composer stops when the open group leaves the user's conversation list.
    void followMembership(const ConversationListState& list);
    // The group's mute-all as the list has it (changed in its settings); true when it changed.
    bool followMuteAll(const ConversationListState& list);
    // Closes the chat of a group the user dissolved or left once nothing of theirs will close it.
    void closeAfterOwnExit();
    void applyComposerLock();
    void onScroll();
    bool isMine(const MessageModel& message) const;
    std::optional<MessageModel> messageById(qint64 id) const;
    void closeChat();

    QCoro::Task<void> loadAndFollow();
    QCoro::Task<void> loadMoreKeepingView();
    QCoro::Task<void> confirmDeleteConversation();
    QCoro::Task<void> openGroupSettings();
    QCoro::Task<void> onConversationDissolved();
    QCoro::Task<void> startCall(int type);
    QCoro::Task<void> joinInvitedMeeting(MessageModel message);
    QCoro::Task<void> revokeMessage(qint64 id);
    QCoro::Task<void> deleteMessage(qint64 id);
    QCoro::Task<void> saveMedia(MessageModel message);
    QCoro::Task<void> openFileFromChat(MessageModel message);
    void actOn(const QString& value, const MessageModel& message);
    void showContextMenu(qint64 id, QPoint globalPos);
    void showActionSheet(qint64 id);
    void showReadDetail(qint64 id);

    engine::ProviderContainer& container_;
    ConversationModel conv_;
    const bool embedded_;
    bool leaving_ = false;
    bool listed_ = false;  // the conversation was in the user's list when last looked at
    // The notification service counts this page as a view of conv_.
    bool entered_ = false;
    QPointer<QWidget> watchedWindow_;
    // What had the keyboard in the page when it was last hidden.
    QPointer<QWidget> lastFocus_;
    // Pages pushed for this chat alone; they close with it.
    QList<QPointer<QWidget>> ownPages_;
    bool hasAt_ = false;
    qsizetype shownCount_ = 0;
    std::optional<qint64> shownNewestId_;
    engine::Subscription chatSubscription_;

    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* videoCall_ = nullptr;
    QToolButton* audioCall_ = nullptr;
    QToolButton* more_ = nullptr;
    QWidget* rule_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* errorStrip_ = nullptr;
    QLabel* errorStripText_ = nullptr;
    MessageListView* list_ = nullptr;
    ChatComposer* composer_ = nullptr;
    ChatAttachments* attachments_ = nullptr;
    ChatSnackBar* snack_ = nullptr;
};

}  // namespace app
