#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "core/network/ws_handler_registry.h"
#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/im/providers/conversation_list_state.h"

namespace engine {
class Ref;
}

namespace app {

class ImRemote;
class ImSocket;
struct ImEnvironment;

// The signed-in user's conversations for the whole run, kept current from the WebSocket: new
// messages update a conversation's preview, unread count and mention mark ("message.new"), recalls
// mark the preview ("message.revoked"), the server's counts and conversation changes are applied
// ("unread.update", "notify.conversation_updated"), and a reconnect reloads the list. The list is
// ordered only by a refresh; every other change keeps each conversation at its place.
//
// Changes made while a refresh is running are applied at once and again on top of the refresh's
// result, so that the refreshed list does not lose them.
class ConversationListNotifier : public QObject,
                                 public engine::StateNotifier<ConversationListState> {
    Q_OBJECT
public:
    // A message for a conversation the list does not hold refreshes the list this long after the
    // last such message.
    static constexpr std::chrono::milliseconds kAutoRefreshDelay{500};
    static constexpr auto kLogTag = "LIST";
    // The title prefix of a group notification that mentions the user.
    static constexpr auto kMentionTitlePrefix = "[有人@我] ";

    // Reads the server, the socket and the environment, installs the notification service's lookup
    // and subscribes to the socket's events. It does not load: the screens call refresh().
    explicit ConversationListNotifier(engine::Ref& ref);
    ~ConversationListNotifier() override;

    // Loads the whole list and sorts it by preview time, newest first. A failure keeps the list and
    // sets error to the "im.loadFailed" text.
    QCoro::Task<void> refresh();

    // Local only: the conversation's unread count becomes 0 (its mention mark stays).
    void clearUnread(qint64 id);
    // Replaces the conversation with the same id at its place, or puts it first when it is new.
    void upsertConversation(ConversationModel conversation);
    // Deletes the conversation for this user on the server and, when that worked, from the list;
    // every failure answers false.
    QCoro::Task<bool> deleteForMe(qint64 id);
    // Local only.
    void removeConversation(qint64 id);
    void updateConversationName(qint64 id, QString name);
    // The group's mute-all changed on the server: its entry and the chats that follow it say so.
    void updateMuteAll(qint64 id, bool muted);
    // The user is leaving or dissolving the group through its settings: the server's notice of it,
    // which may come before the answer, is no news to them. A refusal clears the mark; after the
    // exit it stays until the group is listed again.
    void setEndingByUser(qint64 id, bool ending);
    bool isEndingByUser(qint64 id) const { return endingIds_.contains(id); }
    // An open chat marked its messages read: unread count 0 and no mention mark.
    void applyReadMark(qint64 conversationId);
    // The conversation left the list through a delete for me, a leave or its dissolution, not
    // because someone removed the user; false again once it is listed again.
    bool endedWithoutRemoval(qint64 id) const { return endedIds_.contains(id); }

private:
    // A change of the list. |replay| is true when it is applied again on top of a refresh that
    // started before it came.
    using Change =
        std::function<QList<ConversationModel>(QList<ConversationModel> list, bool replay)>;
    struct RecordedChange {
        quint64 sequence;
        Change change;
    };

    void _subscribeWs();
    void _onMessageNew(const QJsonObject& data);
    void _onMessageRevoked(const QJsonObject& data);
    void _onUnreadUpdate(const QJsonObject& data);
    void _onConversationUpdated(const QJsonObject& data);
    void _scheduleAutoRefresh();
    void _notifyNewMessage(qint64 conversationId, const QString& senderName,
                           const QString& previewText, bool mentionsMe, bool meetingInvite);

    void _apply(Change change);
    void _updateState(ConversationListState state);
    void _finishRefresh(std::multiset<quint64>::iterator running);
    const ConversationModel* _find(qint64 id) const;

    ImRemote& api_;
    ImSocket& ws_;
    const ImEnvironment& env_;
    std::vector<std::pair<QString, WsHandlerId>> handlers_;
    QTimer autoRefresh_;
    // The first change sequence number each running refresh has not seen.
    std::multiset<quint64> runningRefreshes_;
    std::deque<RecordedChange> recorded_;
    quint64 nextSequence_ = 0;
    std::set<qint64> endedIds_;
    std::set<qint64> endingIds_;
};

extern const engine::Provider<ConversationListNotifier> conversationListProvider;

}  // namespace app
