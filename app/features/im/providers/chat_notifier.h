#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/network/ws_handler_registry.h"
#include "engine/state/family.h"
#include "engine/state/state_notifier.h"
#include "features/im/providers/chat_state.h"

namespace engine {
class Ref;
}

namespace app {

class ChatCache;
class ImRemote;
class ImSocket;
struct ImEnvironment;

// The chat of one conversation for the rest of the run once it was first read: filled from the
// message cache first and then with what is new on the server, paged back into older history, kept
// current from the WebSocket ("message.new", "message.revoked", "message.deleted",
// "message.read.notify", "notify.conversation_updated", a full reload on "ws.reconnected"), and
// emptied when its local history is cleared. It also sends: optimistic messages with negative local
// ids that the server's echo replaces, read marks, recalls and deletions.
//
// A sent message that gets no echo within ImEnvironment::echoTimeout, or whose socket drops before
// the echo, becomes failed and can be retried.
class ChatNotifier : public QObject, public engine::StateNotifier<ChatState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    // At most this many pages of newer messages per load, whatever the server answers.
    static constexpr int kMaxIncrementalPages = 40;
    static constexpr auto kLogTag = "LOAD";
    // How far the server's time of a message may lie from the time it was sent here, clocks apart.
    static constexpr qint64 kDeliveredWithinSecs = 300;

    ChatNotifier(engine::Ref& ref, qint64 conversationId);
    ~ChatNotifier() override;

    const qint64 conversationId;
    // The signed-in user when the chat was built; 0 without one.
    qint64 currentUserId() const { return currentUserId_; }

    // Shows the cached messages, then merges what the server has after the newest of them (or its
    // newest page), loads the members and the read-receipt switch and, when the chat is on screen,
    // sends a read mark. A failure
    // keeps what is shown and sets error to the "im.loadFailed" text.
    QCoro::Task<void> load();
    // Puts the next older page in front; does nothing while a page is loading or when there is no
    // more history. A failure sets error to the "im.loadMoreFailed" text.
    QCoro::Task<void> loadMore();
    // Reloads the chat when it is on screen; otherwise the reload waits for catchUp().
    QCoro::Task<void> syncAfterReconnect();
    // A view of the chat came on screen: the reload a reconnect left for later runs now, or what
    // arrived while the chat was out of sight is marked read.
    void catchUp();
    // A view of the chat is shown and the application is not in the background (its window is
    // neither minimised nor hidden to the tray); only then is anything marked read.
    bool isOnScreen() const;
    // Fetches the members once; errors are ignored.
    QCoro::Task<void> ensureMembersLoaded();
    // The user's conversation list no longer holds this group (removed from it), or holds it
    // again (added back). A removed member's chat sends nothing.
    void setRemoved(bool removed);

    // Ignored when |text| is blank; otherwise sent as given, with the selected reply.
    // By value: callers pass parts of state(), which the optimistic copy replaces.
    void sendText(QString text, QList<qint64> atUsers = {});
    // Upload, then send. True when the upload worked and the message was added (it may still be
    // failed when the socket was down); false, with nothing added, when the upload failed.
    QCoro::Task<bool> sendFile(QByteArray bytes, QString fileName);
    QCoro::Task<bool> sendImage(QByteArray bytes, QString fileName);
    QCoro::Task<bool> sendVideo(QByteArray bytes, QString fileName);
    // The same for the file at |path|, streamed from disk as |fileName|; |messageType| is
    // message_type::kImage, kVideo or kFile (anything else is sent as a file).
    QCoro::Task<bool> sendFileFromPath(QString path, QString fileName, int messageType);
    // Sends a failed message again, in place; nothing happens while the socket is down.
    void resendLocal(qint64 id);

    void setReply(qint64 messageId);
    void cancelReply();
    void addAtUser(qint64 userId);

    // Tells the server the newest message it knows is read, and clears the conversation's unread
    // state in the conversation list once every handler of the current event has run.
    void markRead();

    // Read receipts over the members, leaving out the current user. The counts take a binary
    // search over the members' read positions, which are sorted once per change of the members, so
    // that every bubble of a large group can ask for its label on every change.
    int othersCount() const;
    QList<ConversationMemberModel> readersOf(qint64 messageId) const;
    int readCountOf(qint64 messageId) const;
    QList<ConversationMemberModel> unreadersOf(qint64 messageId) const;

    // True when the server agreed (a message that only exists here is removed locally). Transport
    // failures reach the caller.
    QCoro::Task<bool> deleteMessage(qint64 id);
    QCoro::Task<bool> revokeMessage(qint64 id);

private:
    void _subscribeWs();
    void _onMessageNew(const QJsonObject& data);
    void _onMessageRevoked(const QJsonObject& data);
    void _onMessageDeleted(const QJsonObject& data);
    void _onReadNotify(const QJsonObject& data);
    void _onConversationUpdated(const QJsonObject& data);
    void _onConversationCleared(qint64 id);
    void _onConnectionLost();

    QCoro::Task<bool> _uploadAndSend(QByteArray bytes, QString fileName, int type);
    void _addLocalAndSend(const QString& fileName, qint64 fileSize, const QString& fileUrl,
                          int type, const QString& thumbnailUrl = {});
    // Sends |data| for the pending message |id| and starts waiting for its echo; fails it when the
    // frame cannot be written.
    void _sendPending(qint64 id, const QJsonObject& data);
    void _markLocalFailed(qint64 id);
    void _markFailed(const std::vector<qint64>& ids);
    // The held pending message the echo |echo| stands for: one not failed before a failed one,
    // the first in list order of each.
    std::optional<qsizetype> _matchEcho(const MessageModel& echo);
    // |messages| without the pending copies of my messages whose server copy |fetched| brings
    // (the echo was lost with the socket): matched by sender, type, content, file and a send
    // time within kDeliveredWithinSecs, each copy at most once, so nothing shows twice or is
    // offered for a retry that would send it again. A server copy |shown| holds by id was shown
    // before and pairs with nothing, also when |messages| is cut to the pending copies.
    MessageList _withoutDelivered(MessageList messages, const MessageList& shown,
                                  const std::vector<MessageModel>& fetched);
    // Recalls and deletions known here, which a page fetched before them does not show yet.
    void _applyLaterChanges(std::vector<MessageModel>& fetched) const;
    // New messages reach the cache in one batch per event-loop turn; every other cache write
    // flushes the batch first, so that the cache sees the changes in order.
    void _cacheLater(MessageModel message);
    void _flushCache();
    void _sendReadMark();
    void _setMessageRevoked(qint64 id);
    void _log(const QString& text) const;

    static qint64 _nextLocalId();
    // The read positions of the members other than me, ascending, for the members held now.
    const std::vector<qint64>& _othersReadPositions() const;

    ImRemote& api_;
    ImSocket& ws_;
    const ImEnvironment& env_;
    ChatCache& cache_;
    engine::Ref& ref_;
    qint64 currentUserId_ = 0;
    std::vector<std::pair<QString, WsHandlerId>> handlers_;
    // The local ids this chat created that may still be held, in creation order.
    std::vector<qint64> localIds_;
    // Sent messages waiting for their echo, with the attempt their timer belongs to.
    QHash<qint64, quint64> awaitingEcho_;
    quint64 sendAttempts_ = 0;
    bool listReadMarkQueued_ = false;
    // A load runs; it ends with its own read mark.
    int loadsRunning_ = 0;
    // A reconnect came while the chat was out of sight: it reloads when next shown.
    bool resyncPending_ = false;
    // The newest id a read mark was sent for.
    qint64 readMarkSent_ = 0;
    QList<MessageModel> toCache_;
    // Recalled and deleted during this run: a page fetched earlier cannot bring them back.
    QHash<qint64, QDateTime> revokedAt_;
    QSet<qint64> deletedIds_;
    // _othersReadPositions() of the member list it shares storage with; a new member list (every
    // change makes one) sorts them again.
    mutable QList<ConversationMemberModel> readPositionsOf_;
    mutable std::vector<qint64> othersReadPositions_;

    // Shared by every chat of the run: -1, -2, ... in the order messages are created.
    static inline qint64 localMsgSeq_ = -1;
};

// One ChatNotifier per conversation id, kept for the whole run.
extern const engine::Family<ChatNotifier, qint64> chatProvider;

}  // namespace app
