/*
 * Keeps the user's conversation list in step with the server. Socket events and local edits are
 * wrapped as functions from list to list and run through _apply, which publishes the result at
 * once and, while a refresh is waiting for its answer, also records the function. When the answer
 * comes, refresh sorts it and replays on it what was recorded since the request began, so a slow
 * answer does not undo newer changes. Both paths end in _updateState, which also settles the marks
 * for ended conversations. A recorded function can therefore run more than once and has to give a
 * sensible result on either list.
 */
#include "features/im/providers/conversation_list_notifier.h"

#include <QPointer>
#include <algorithm>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "core/notification/notification_service.h"
#include "core/utils/diag_log.h"
#include "engine/state/provider_container.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/im/models/record_fields.h"
#include "features/im/providers/failure_text.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/providers/im_socket.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

namespace event {
constexpr auto kMessageNew = "message.new";
constexpr auto kMessageRevoked = "message.revoked";
constexpr auto kUnreadUpdate = "unread.update";
constexpr auto kConversationUpdated = "notify.conversation_updated";
constexpr auto kReconnected = "ws.reconnected";
}  // namespace event

namespace action {
constexpr auto kDissolved = "dissolved";
constexpr auto kCreated = "created";
constexpr auto kMemberAdded = "member_added";
constexpr auto kMemberLeft = "member_left";
}  // namespace action

// A conversation without a dated preview counts as time 0, which puts it behind the dated ones in
// refresh's newest-first sort.
qint64 previewTime(const ConversationModel& c) {
    if (!c.lastMsg || !c.lastMsg->createdAt) return 0;
    return c.lastMsg->createdAt->toMSecsSinceEpoch();
}

qsizetype indexOfId(const QList<ConversationModel>& list, qint64 id) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) return i;
    }
    return -1;
}

// Applies |edit| to the first conversation with |id|, if there is one. The shared list is copied
// only when there is something to change.
template <class Edit>
QList<ConversationModel> editFirst(QList<ConversationModel> list, qint64 id, Edit edit) {
    const qsizetype index = indexOfId(list, id);
    if (index >= 0) edit(list[index]);
    return list;
}

// Drops every entry with |id|, while editFirst changes just the first.
QList<ConversationModel> withoutId(QList<ConversationModel> list, qint64 id) {
    if (indexOfId(list, id) >= 0)
        list.removeIf([id](const ConversationModel& c) { return c.id == id; });
    return list;
}

// The contact directory's groups follow this list.
[[maybe_unused]] const bool kContactFeedInstalled = [] {
    // Runs while static objects are initialised, so the feed needs no call from elsewhere. The
    // link carries the list as it stands now, and the listener then hands over the whole new list
    // without comparing it to the previous one.
    ContactNotifier::setConversationFeed(
        [](engine::Ref& ref, std::function<void(const QList<ConversationModel>&)> onChange) {
            engine::ProviderContainer& container = ref.container();
            ContactNotifier::ConversationFeedLink link;
            link.current = container.readState(conversationListProvider).list;
            link.subscription =
                container.listen(conversationListProvider,
                                 [onChange = std::move(onChange)](
                                     const ConversationListState&,
                                     const ConversationListState& next) { onChange(next.list); });
            return link;
        });
    return true;
}();

}  // namespace

const engine::Provider<ConversationListNotifier> conversationListProvider{
    [](engine::Ref& ref) { return std::make_shared<ConversationListNotifier>(ref); },
    {.name = QStringLiteral("conversationList")}};

// Subscribes but fetches nothing: the list stays empty until a refresh or an upsert fills it.
ConversationListNotifier::ConversationListNotifier(engine::Ref& ref)
    : engine::StateNotifier<ConversationListState>(ConversationListState{}),
      api_(ref.read(imRemoteProvider)),
      ws_(ref.read(imSocketProvider)),
      env_(ref.read(imEnvironmentProvider)) {
    // Starting a running timer restarts it, so a burst of requests ends in one refresh,
    // kAutoRefreshDelay after the last of them.
    autoRefresh_.setSingleShot(true);
    autoRefresh_.setInterval(kAutoRefreshDelay);
    // The returned task can be dropped: a QCoro task starts at once and carries on without an
    // owner, and refresh puts a failed request into the state's error.
    QObject::connect(&autoRefresh_, &QTimer::timeout, this, [this] { refresh(); });

    if (env_.notifications) {
        // The lookup is stored in an object that this one does not own, hence the guarded pointer.
        // It returns a copy, since what _find points to lasts no longer than the current state.
        env_.notifications->conversationLookup =
            [self = QPointer<ConversationListNotifier>(this)](
                qint64 id) -> std::optional<ConversationModel> {
            if (!self) return std::nullopt;
            if (const ConversationModel* c = self->_find(id)) return *c;
            return std::nullopt;
        };
    }
    _subscribeWs();
}

ConversationListNotifier::~ConversationListNotifier() {
    autoRefresh_.stop();
    // The handlers hold a bare this, so they must be taken off before the object goes.
    for (const auto& [name, handler] : handlers_) ws_.off(name, handler);
    if (env_.notifications) {
        env_.notifications->conversationLookup = nullptr;
        env_.notifications->cancelAllNotifications();
    }
}

void ConversationListNotifier::_subscribeWs() {
    auto add = [this](const char* name,
                      void (ConversationListNotifier::*handler)(const QJsonObject&)) {
        const QString event = QLatin1String(name);
        // The id is kept with its event name because off() needs both.
        handlers_.emplace_back(event, ws_.on(event, [this, handler](const QJsonObject& data) {
            (this->*handler)(data);
        }));
    };
    add(event::kMessageNew, &ConversationListNotifier::_onMessageNew);
    add(event::kMessageRevoked, &ConversationListNotifier::_onMessageRevoked);
    add(event::kUnreadUpdate, &ConversationListNotifier::_onUnreadUpdate);
    add(event::kConversationUpdated, &ConversationListNotifier::_onConversationUpdated);
    const QString reconnected = QLatin1String(event::kReconnected);
    // Events sent while the socket was down may have been missed, so the whole list is fetched
    // again.
    handlers_.emplace_back(reconnected,
                           ws_.on(reconnected, [this](const QJsonObject&) { refresh(); }));
}

// The result points into the current state's list: use it before the next state is set, or copy
// it.
const ConversationModel* ConversationListNotifier::_find(qint64 id) const {
    const qsizetype index = indexOfId(state().list, id);
    return index >= 0 ? &state().list.at(index) : nullptr;
}

QCoro::Task<void> ConversationListNotifier::refresh() {
    QPointer<ConversationListNotifier> self(this);
    diagLog(QLatin1String(kLogTag), QStringLiteral("refresh enter"));
    setState(state().copyWith({.isLoading = true}));
    // Marks where this refresh begins in the numbering of changes. If nextSequence_ is 7 here,
    // changes 7 and 8 arriving during the request are replayed on the answer, while 6 is not. Two
    // refreshes may start at the same number, so the set allows duplicates and each removes its
    // own entry by iterator.
    const auto running = runningRefreshes_.insert(nextSequence_);
    const quint64 firstUnseen = *running;
    ImRemote& api = api_;

    std::exception_ptr failure;
    try {
        QList<ConversationModel> list = co_await api.listConversations();
        // The notifier may have been destroyed during the wait; no member may be touched before
        // this check.
        if (!self) co_return;
        diagLog(QLatin1String(kLogTag),
                QStringLiteral("refresh got %1 conversations").arg(list.size()));
        // Stable, so conversations with equal preview times keep the server's order.
        std::stable_sort(list.begin(), list.end(),
                         [](const ConversationModel& a, const ConversationModel& b) {
                             return previewTime(a) > previewTime(b);
                         });
        // Must come before _finishRefresh, which may drop these very records. Replay follows the
        // order in which the changes were made.
        for (const RecordedChange& r : recorded_) {
            if (r.sequence >= firstUnseen) list = r.change(std::move(list), true);
        }
        _finishRefresh(running);
        // Built afresh instead of copied, so an earlier error is not carried over. isLoading stays
        // true while another refresh is still waiting.
        _updateState(ConversationListState{.list = std::move(list),
                                           .isLoading = !runningRefreshes_.empty()});
        co_return;
    } catch (...) {
        // Only stored here; the members are used after the check that the notifier still exists.
        failure = std::current_exception();
    }
    if (!self) co_return;
    _finishRefresh(running);
    const QString text = failureText(failure);
    diagLog(QLatin1String(kLogTag), QStringLiteral("refresh ERROR: ") + text);
    setState(state().copyWith({.isLoading = !runningRefreshes_.empty(),
                               .error = app::tr(QStringLiteral("im.loadFailed"),
                                                {FailureMessage::told(failure)})}));
}

void ConversationListNotifier::_finishRefresh(std::multiset<quint64>::iterator running) {
    // With refreshes begun at 5 and 9, finishing the first drops records 5 to 8 and keeps those
    // from 9 on. When none is left running, nextSequence_ is the limit and the queue empties.
    runningRefreshes_.erase(running);
    // Keep only what a refresh still running has not seen.
    const quint64 oldestUnseen =
        runningRefreshes_.empty() ? nextSequence_ : *runningRefreshes_.begin();
    while (!recorded_.empty() && recorded_.front().sequence < oldestUnseen) recorded_.pop_front();
}

void ConversationListNotifier::_apply(Change change) {
    QList<ConversationModel> list = change(state().list, false);
    // Recorded after its first run, because the function is moved away here. The number advances
    // even when nothing is recorded, and before listeners hear of the new state, so a refresh they
    // start does not replay this change.
    if (!runningRefreshes_.empty()) recorded_.push_back({nextSequence_, std::move(change)});
    ++nextSequence_;
    _updateState(state().copyWith({.list = std::move(list)}));
}

void ConversationListNotifier::_updateState(ConversationListState next) {
    // A group the user left and is listed in again (added back) is theirs to be told about.
    std::erase_if(endingIds_, [&](qint64 id) {
        return endedIds_.contains(id) && indexOfId(next.list, id) >= 0;
    });
    // Has to follow the step above, which reads endedIds_. For a group 12 in both sets that is
    // listed again, clearing endedIds_ first would leave 12 in endingIds_.
    std::erase_if(endedIds_, [&next](qint64 id) { return indexOfId(next.list, id) >= 0; });
    setState(std::move(next));
}

void ConversationListNotifier::_scheduleAutoRefresh() {
    autoRefresh_.start();
}

void ConversationListNotifier::_onMessageNew(const QJsonObject& data) {
    using namespace json_fields;
    const qint64 conversationId = readInt(data, QStringLiteral("conversation_id"));
    const qint64 senderId = readInt(data, QStringLiteral("sender_id"));
    LastMessage preview;
    preview.senderName = readText(data, QStringLiteral("sender_name"));
    preview.type = static_cast<int>(readInt(data, QStringLiteral("type"), message_type::kText));
    preview.content = readText(data, QStringLiteral("content"));
    preview.fileName = readText(data, QStringLiteral("file_name"));
    preview.createdAt = readDateTime(data, QStringLiteral("created_at"));
    // Lets a later recall be matched to this preview.
    preview.messageId = readInt(data, QStringLiteral("id"));
    const QList<qint64> atUsers = record_fields::readIntList(data, QStringLiteral("at_users"));

    // The change below finds nothing to edit in the current list, but if a refresh is running it
    // is recorded and can still apply to the answer.
    if (conversationId > 0 && !_find(conversationId)) _scheduleAutoRefresh();

    const qint64 me = env_.currentUserId();
    // Without the test for at least 1, a missing user (0) would match a sender id of 0.
    const bool fromMe = me >= 1 && me == senderId;
    const bool mentionsMe = !fromMe && me >= 1 && atUsers.contains(me);

    // Done outside the change below, so a replay does not notify a second time.
    if (!fromMe)
        _notifyNewMessage(conversationId, preview.senderName, preview.displayText(), mentionsMe,
                          preview.type == message_type::kMeetingInvite);

    _apply(
        [conversationId, preview, fromMe, mentionsMe](QList<ConversationModel> list, bool replay) {
            // On replay, a message of 10:00:05 is skipped if the refreshed preview is from
            // 10:00:05 or later, and counted if it is from 10:00:03. If either time is missing it
            // is applied. The entry keeps its place in the list; sorting is left to refresh.
            return editFirst(std::move(list), conversationId, [&](ConversationModel& c) {
                // A refreshed preview at least as new as this message already counts it.
                if (replay && preview.createdAt && c.lastMsg && c.lastMsg->createdAt &&
                    *c.lastMsg->createdAt >= *preview.createdAt) {
                    return;
                }
                c.lastMsg = preview;
                if (fromMe) {
                    // My own message clears the mention mark but leaves the unread count alone.
                    c.hasAt = false;
                } else {
                    c.unreadCount += 1;
                    if (mentionsMe) c.hasAt = true;
                }
            });
        });
}

void ConversationListNotifier::_notifyNewMessage(qint64 conversationId, const QString& senderName,
                                                 const QString& previewText, bool mentionsMe,
                                                 bool meetingInvite) {
    const ConversationModel* conversation = _find(conversationId);
    const bool group = conversation && conversation->isGroup();
    QString body = previewText;
    QString title = senderName;
    if (group) {
        if (!senderName.isEmpty()) body = senderName + QStringLiteral(": ") + previewText;
        title = (mentionsMe ? QString::fromUtf8(kMentionTitlePrefix) : QString()) +
                (conversation->name.isEmpty() ? app::tr(QStringLiteral("im.groupChat"))
                                              : conversation->name);
    }
    env_.notify(body, conversationId, title, meetingInvite);
}

void ConversationListNotifier::_onMessageRevoked(const QJsonObject& data) {
    const qint64 conversationId = json_fields::readInt(data, QStringLiteral("conversation_id"));
    const qint64 messageId = json_fields::readInt(data, QStringLiteral("message_id"));
    // Only a recall of the previewed message changes the preview. A preview from the server's
    // list names no message, so the server is asked again: its preview says whether it was.
    _apply([this, conversationId, messageId](QList<ConversationModel> list, bool) {
        return editFirst(std::move(list), conversationId, [&](ConversationModel& c) {
            if (!c.lastMsg || c.lastMsg->revoked) return;
            if (c.lastMsg->messageId == 0) {
                _scheduleAutoRefresh();
            } else if (c.lastMsg->messageId == messageId) {
                c.lastMsg = c.lastMsg->copyWith(true);
            }
        });
    });
}

void ConversationListNotifier::_onUnreadUpdate(const QJsonObject& data) {
    const qint64 conversationId = json_fields::readInt(data, QStringLiteral("conversation_id"));
    const int unread = static_cast<int>(json_fields::readInt(data, QStringLiteral("unread_count")));
    // Sets the count instead of adding to it, so a replay gives the same number.
    _apply([conversationId, unread](QList<ConversationModel> list, bool) {
        return editFirst(std::move(list), conversationId,
                         [unread](ConversationModel& c) { c.unreadCount = unread; });
    });
}

void ConversationListNotifier::_onConversationUpdated(const QJsonObject& data) {
    const qint64 conversationId = json_fields::readInt(data, QStringLiteral("conversation_id"));
    const QString action = json_fields::readText(data, QStringLiteral("action"));
    if (conversationId == 0) return;
    if (action == QLatin1String(action::kDissolved)) {
        // Marked before the change, so the mark is in place when listeners hear of the shorter
        // list.
        endedIds_.insert(conversationId);
        _apply([conversationId](QList<ConversationModel> list, bool) {
            return withoutId(std::move(list), conversationId);
        });
    } else if (action == QLatin1String(action::kCreated) ||
               action == QLatin1String(action::kMemberAdded) ||
               action == QLatin1String(action::kMemberLeft)) {
        // The event gives just an id and an action here, so the entries themselves have to come
        // from the server.
        refresh();
    }
}

// Leaves hasAt as it is, unlike applyReadMark.
void ConversationListNotifier::clearUnread(qint64 id) {
    _apply([id](QList<ConversationModel> list, bool) {
        return editFirst(std::move(list), id, [](ConversationModel& c) { c.unreadCount = 0; });
    });
}

void ConversationListNotifier::applyReadMark(qint64 conversationId) {
    _apply([conversationId](QList<ConversationModel> list, bool) {
        return editFirst(std::move(list), conversationId, [](ConversationModel& c) {
            c.unreadCount = 0;
            c.hasAt = false;
        });
    });
}

void ConversationListNotifier::upsertConversation(ConversationModel conversation) {
    // The conversation is copied into the list, not moved, because the change may run again on a
    // refreshed list. A known id is replaced in place; a new one goes to the top until the next
    // refresh sorts.
    _apply([conversation = std::move(conversation)](QList<ConversationModel> list, bool) {
        const qsizetype index = indexOfId(list, conversation.id);
        if (index >= 0) {
            list[index] = conversation;
        } else {
            list.prepend(conversation);
        }
        return list;
    });
}

// False covers a refusal, a failed request and a notifier destroyed during the wait, so in the
// last case the server may still have deleted it. The entry leaves the list only once the server
// has agreed.
QCoro::Task<bool> ConversationListNotifier::deleteForMe(qint64 id) {
    QPointer<ConversationListNotifier> self(this);
    ImRemote& api = api_;
    bool deleted = false;
    try {
        deleted = co_await api.deleteConversationForMe(id);
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    if (deleted) removeConversation(id);
    co_return deleted;
}

void ConversationListNotifier::removeConversation(qint64 id) {
    endedIds_.insert(id);
    _apply([id](QList<ConversationModel> list, bool) { return withoutId(std::move(list), id); });
}

void ConversationListNotifier::updateConversationName(qint64 id, QString name) {
    _apply([id, name = std::move(name)](QList<ConversationModel> list, bool) {
        return editFirst(std::move(list), id, [&name](ConversationModel& c) { c.name = name; });
    });
}

void ConversationListNotifier::updateMuteAll(qint64 id, bool muted) {
    _apply([id, muted](QList<ConversationModel> list, bool) {
        return editFirst(std::move(list), id,
                         [muted](ConversationModel& c) { c.muteAll = muted ? 1 : 0; });
    });
}

// The mark survives the group's removal from the list. _updateState clears it once the group has
// ended and is listed again.
void ConversationListNotifier::setEndingByUser(qint64 id, bool ending) {
    if (ending)
        endingIds_.insert(id);
    else
        endingIds_.erase(id);
}

}  // namespace app
