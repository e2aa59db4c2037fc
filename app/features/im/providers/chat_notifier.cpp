/*
 * Keeps one conversation's messages in step between the local cache, the server's paged history
 * and socket events. load() shows the cached messages first and then merges what the server
 * returns, while events and sends change the same state in between; code that resumes after a
 * co_await therefore checks that the notifier still exists and reads the state anew. Messages
 * composed here carry ids below zero until the server's copy takes their place. deletedIds_ and
 * revokedAt_ remember changes that a fetched page may not know yet, and toCache_ gathers live
 * messages on their way to the cache.
 */
#include "features/im/providers/chat_notifier.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <unordered_map>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "core/notification/notification_service.h"
#include "core/utils/diag_log.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/failure_text.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/providers/im_socket.h"
#include "features/im/services/chat_cache.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

namespace event {
constexpr auto kMessageNew = "message.new";
constexpr auto kMessageRevoked = "message.revoked";
constexpr auto kMessageDeleted = "message.deleted";
constexpr auto kReadNotify = "message.read.notify";
constexpr auto kConversationUpdated = "notify.conversation_updated";
constexpr auto kReconnected = "ws.reconnected";
constexpr auto kSend = "message.send";
constexpr auto kRead = "message.read";
}  // namespace event

// The only action of a conversation update that changes the state here; other actions are passed
// over.
constexpr auto kDissolvedAction = "dissolved";

QList<MessageModel> toQList(const std::vector<MessageModel>& messages) {
    return QList<MessageModel>(messages.begin(), messages.end());
}

// Oldest first. Messages of one instant keep the server's order (its ids grow), and local ones
// come after them in the order they were created.
bool createdBefore(const MessageModel& a, const MessageModel& b) {
    if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
    const auto key = [](const MessageModel& m) {
        // At one instant the ids 7, 9, -1 and -2 get the keys (0,7), (0,9), (1,1) and (1,2), so
        // the server's messages come first and the local ones follow in the order they were
        // numbered.
        return m.id > 0 ? std::pair(0, m.id) : std::pair(1, -m.id);
    };
    return key(a) < key(b);
}

// |base| and then |incoming| by id (an incoming message replaces a held one, though a recall
// stays: a copy fetched before it is older news), sorted by creation time, oldest first.
std::vector<MessageModel> mergeById(const MessageList& base,
                                    const std::vector<MessageModel>& incoming) {
    std::vector<MessageModel> merged;
    merged.reserve(static_cast<std::size_t>(base.size()) + incoming.size());
    // Maps an id to its index in merged. The indexes hold because nothing moves until the final
    // sort, after which the map is not used again.
    std::unordered_map<qint64, std::size_t> position;
    auto put = [&](const MessageModel& m) {
        const auto [it, added] = position.try_emplace(m.id, merged.size());
        if (added) {
            merged.push_back(m);
        } else {
            // Saved before the assignment overwrites the slot. An incoming copy with a recall time
            // of its own keeps that one.
            const std::optional<QDateTime> revokedAt = merged[it->second].revokedAt;
            merged[it->second] = m;
            if (revokedAt && !m.revokedAt) merged[it->second].revokedAt = revokedAt;
        }
    };
    for (const MessageModel& m : base) put(m);
    for (const MessageModel& m : incoming) put(m);
    std::stable_sort(merged.begin(), merged.end(), createdBefore);
    return merged;
}

// Starts at 0, so an empty page or one with only local ids gives 0, which load() takes as having
// no position.
qint64 maxId(const QList<MessageModel>& messages) {
    qint64 newest = 0;
    for (const MessageModel& m : messages) newest = std::max(newest, m.id);
    return newest;
}

// Made for comparison with the server's total, which knows nothing of local messages. With 50
// server messages, 2 unsent ones and a total of 51, the count is 50 and one older message is still
// to come; counting all 52 would hide it.
qsizetype serverKnownCount(const MessageList& messages) {
    return std::count_if(messages.begin(), messages.end(),
                         [](const MessageModel& m) { return m.id > 0; });
}

// The server's copy has a new id, so a local message is recognised by what it carries. Two sends
// of the same text look alike here; the callers settle that by taking the earliest in the list.
bool sameEcho(const MessageModel& held, const MessageModel& echo) {
    return held.type == echo.type && held.content == echo.content && held.fileUrl == echo.fileUrl;
}

QJsonArray toJsonArray(const QList<qint64>& ids) {
    QJsonArray array;
    for (qint64 id : ids) array.append(id);
    return array;
}

// None when the request failed: the members held stay (an empty list would show every message
// of mine as unread).
QCoro::Task<std::optional<QList<ConversationMemberModel>>> fetchMembersQuietly(
    ImRemote& api, qint64 conversationId) {
    try {
        co_return co_await api.listMembers(conversationId);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> fetchReceiptSwitchQuietly(ImRemote& api) {
    try {
        co_return co_await api.isReadReceiptEnabled();
    } catch (...) {
        // A failed request reads as receipts being off. It is caught here because load() would
        // otherwise report a failed load although the messages have arrived.
        co_return false;
    }
}

}  // namespace

const engine::Family<ChatNotifier, qint64> chatProvider{
    [](engine::Ref& ref, const qint64& id) { return std::make_shared<ChatNotifier>(ref, id); },
    {.name = QStringLiteral("chat")}};

ChatNotifier::ChatNotifier(engine::Ref& ref, qint64 conversationId)
    : engine::StateNotifier<ChatState>(ChatState{}),
      conversationId(conversationId),
      api_(ref.read(imRemoteProvider)),
      ws_(ref.read(imSocketProvider)),
      env_(ref.read(imEnvironmentProvider)),
      cache_(*env_.cache),
      ref_(ref),
      currentUserId_(env_.currentUserId()) {
    // Subscribed during construction, before anyone can call load(), so that events arriving
    // during the first fetch already reach the state.
    _subscribeWs();
    QObject::connect(&cache_, &ChatCache::conversationCleared, this,
                     &ChatNotifier::_onConversationCleared);
    QObject::connect(&ws_, &ImSocket::connectionLost, this, &ChatNotifier::_onConnectionLost);
}

ChatNotifier::~ChatNotifier() {
    // The socket's handlers capture a bare this and have to be taken off by hand. The signal
    // connections made in the constructor end by themselves, as the notifier is their receiver.
    for (const auto& [name, handler] : handlers_) ws_.off(name, handler);
    // Qt drops a queued flush together with its receiver, so messages still waiting are written
    // now.
    _flushCache();
}

// Gathers live messages so that a burst is written to the cache in one call. Only the append that
// makes the size 1 queues a flush: three arrivals in a row give sizes 1, 2 and 3 and one queued
// call. If something flushes earlier, that call finds an empty list or writes what has come since.
void ChatNotifier::_cacheLater(MessageModel message) {
    toCache_.append(std::move(message));
    if (toCache_.size() > 1) return;  // a flush is queued already
    QMetaObject::invokeMethod(
        this, [this] { _flushCache(); }, Qt::QueuedConnection);
}

void ChatNotifier::_flushCache() {
    if (toCache_.isEmpty()) return;
    // The exchange empties toCache_ before upsertAll() runs, so a message added during the write
    // starts a new batch and is not lost.
    cache_.upsertAll(std::exchange(toCache_, {}));
}

void ChatNotifier::_log(const QString& text) const {
    diagLog(QLatin1String(kLogTag), QStringLiteral("conv=%1 ").arg(conversationId) + text);
}

// Counts down, since ids below zero mark local messages throughout. A later message gets a smaller
// id, which createdBefore() turns back into the order of creation.
qint64 ChatNotifier::_nextLocalId() {
    return localMsgSeq_--;
}

void ChatNotifier::_subscribeWs() {
    // Taking a handler off needs both the event name and the value on() returned, so the pair is
    // kept in handlers_ for the destructor.
    auto add = [this](const char* name, void (ChatNotifier::*handler)(const QJsonObject&)) {
        const QString event = QLatin1String(name);
        handlers_.emplace_back(event, ws_.on(event, [this, handler](const QJsonObject& data) {
            (this->*handler)(data);
        }));
    };
    add(event::kMessageNew, &ChatNotifier::_onMessageNew);
    add(event::kMessageRevoked, &ChatNotifier::_onMessageRevoked);
    add(event::kMessageDeleted, &ChatNotifier::_onMessageDeleted);
    add(event::kReadNotify, &ChatNotifier::_onReadNotify);
    add(event::kConversationUpdated, &ChatNotifier::_onConversationUpdated);
    const QString reconnected = QLatin1String(event::kReconnected);
    // The returned task is not awaited: a QCoro task starts at once and runs on by itself, which
    // is why the loading code has to guard against the notifier going away.
    handlers_.emplace_back(
        reconnected, ws_.on(reconnected, [this](const QJsonObject&) { syncAfterReconnect(); }));
}

// ---- Loading ----------------------------------------------------------------------------------

QCoro::Task<void> ChatNotifier::load() {
    // Turns null if the notifier is destroyed while this coroutine is suspended. Members may be
    // used after a co_await only once this has been checked.
    QPointer<ChatNotifier> self(this);
    const qint64 id = conversationId;
    ImRemote& api = api_;
    ChatCache& cache = cache_;

    _log(QStringLiteral("enter (local-first)"));
    // Cleared before the first co_await, so that a reconnect during this load, with the chat off
    // screen, can set it again and have its request kept.
    resyncPending_ = false;
    // A count and not a flag, because loads can overlap, for example when the socket reconnects
    // during the first one. catchUp() holds back until it is zero.
    ++loadsRunning_;
    // Counted down on every way out while the chat is there.
    struct LoadCount {
        QPointer<ChatNotifier> chat;
        ~LoadCount() {
            if (chat) --chat->loadsRunning_;
        }
    } counting{self};
    // Only a chat that holds no messages is shown as loading; a reload leaves a filled list as it
    // is.
    setState(state().copyWith({.isLoading = state().messages.isEmpty()}));

    const QList<MessageModel> cached = co_await cache.queryByConversation(id);
    if (!self) co_return;
    if (!cached.isEmpty()) {
        // Cached messages replace what is held, except messages still on their way to the server.
        const MessageList pending =
            state().messages.filtered([](const MessageModel& m) { return m.isPending; });
        // A failed send keeps isPending set beside sendFailed, so it survives the replacement too
        // and can still be sent again.
        std::vector<MessageModel> fromCache(cached.begin(), cached.end());
        setState(state().copyWith({.messages = MessageList(mergeById(
                                       MessageList(std::move(fromCache)), pending.toVector())),
                                   .isLoading = false}));
    }
    _log(QStringLiteral("cache %1 msgs").arg(cached.size()));

    const qint64 clearMark = co_await cache.getClearMark(id);
    if (!self) co_return;
    const qint64 syncMark = co_await cache.getSyncMark(id);
    if (!self) co_return;
    // From where the history is known to be whole: live messages land in the cache above it, so a
    // resync that failed or was overtaken is taken up again. A cache from before sync marks
    // starts from its newest message.
    qint64 position = syncMark > 0        ? std::max(syncMark, clearMark)
                      : !cached.isEmpty() ? maxId(cached)
                                          : (clearMark >= 1 ? clearMark : 0);

    // Both requests start here and run alongside the history fetch, as a QCoro task begins when it
    // is called. They are awaited only after the messages are in the state, so a slow member list
    // does not hold those back.
    QCoro::Task<std::optional<QList<ConversationMemberModel>>> membersRequest =
        fetchMembersQuietly(api, id);
    QCoro::Task<bool> switchRequest = fetchReceiptSwitchQuietly(api);

    std::exception_ptr failure;
    try {
        std::vector<MessageModel> fetched;
        qint64 total = 0;
        // The history is whole up to here once the fetch is merged.
        qint64 wholeUpTo = 0;
        // So far behind that the page limit ended the fetch: the newest page replaces what is
        // shown, and what lies between comes in page by page as the user scrolls back.
        bool behind = false;
        // With a sync mark of 120 and a clear mark of 150 the position is 150; with no sync mark
        // and a cache whose newest id is 90 it is 90. A chat with neither mark and an empty cache
        // gets 0 and takes this branch.
        if (position < 1) {
            const ImMessageHistory page = co_await api.listMessages(id, kPageSize, {});
            if (!self) co_return;
            fetched.assign(page.messages.begin(), page.messages.end());
            total = page.total;
            // Older history is left to loadMore(). What the mark has to provide is the id after
            // which the next load asks for news.
            wholeUpTo = maxId(page.messages);
            _log(QStringLiteral("full fetch %1/total=%2").arg(page.messages.size()).arg(total));
        } else {
            // Assumed until a round shows otherwise: a short page or one that brings nothing newer
            // clears it, while using up all the rounds leaves it set.
            behind = true;
            for (int round = 0; round < kMaxIncrementalPages; ++round) {
                const ImMessageHistory page =
                    co_await api.listMessages(id, kPageSize, {.afterId = position});
                if (!self) co_return;
                _log(QStringLiteral("incremental after=%1 got %2/total=%3")
                         .arg(position)
                         .arg(page.messages.size())
                         .arg(page.total));
                fetched.insert(fetched.end(), page.messages.begin(), page.messages.end());
                total = page.total;
                const qint64 newest = maxId(page.messages);
                // A page that is not full is the last one. From position 100, a short page with
                // ids 101 to 103 moves it to 103; an empty page has a newest id of 0, and the max
                // keeps 100.
                if (page.messages.size() < kPageSize) {
                    behind = false;
                    position = std::max(position, newest);
                    break;
                }
                // A server that ignores after_id would hand out the same page for ever.
                if (newest <= position) {
                    behind = false;
                    break;
                }
                position = newest;
            }
            // After the page limit this is the end of the last page fetched in sequence. The sync
            // mark therefore stops there, although the newest page shown below lies further ahead,
            // and the next load goes on from that point.
            wholeUpTo = position;
            if (behind) {
                // These pages go to the cache only, as fetched is about to be refilled with the
                // newest page. Recalls and deletions that came in during the requests are applied
                // first, so that the cache is not handed outdated copies.
                _applyLaterChanges(fetched);
                _flushCache();
                cache.upsertAll(toQList(fetched));
                const ImMessageHistory page = co_await api.listMessages(id, kPageSize, {});
                if (!self) co_return;
                fetched.assign(page.messages.begin(), page.messages.end());
                total = page.total;
                _log(QStringLiteral("page limit reached at %1: newest page %2")
                         .arg(position)
                         .arg(page.messages.size()));
            }
            const qint64 cachedCount = co_await cache.countForConversation(id);
            if (!self) co_return;
            // Nothing is new, yet the cache holds fewer messages than the server counts, say 30 of
            // 80, so the newest page is fetched again. After a clear a smaller cache is expected,
            // hence the test for no clear mark.
            if (fetched.empty() && cachedCount < total && clearMark == 0) {
                const ImMessageHistory page = co_await api.listMessages(id, kPageSize, {});
                if (!self) co_return;
                fetched.assign(page.messages.begin(), page.messages.end());
                total = page.total;
                _log(QStringLiteral("self-heal refetch %1<%2 got %3")
                         .arg(cachedCount)
                         .arg(total)
                         .arg(page.messages.size()));
            }
        }

        // Events were handled while the requests were under way, so a fetched copy can be older
        // than a recall or deletion already known here.
        _applyLaterChanges(fetched);
        const MessageList shown = state().messages;
        const MessageList held =
            behind ? shown.filtered([](const MessageModel& m) { return m.id < 0; }) : shown;
        // The full list goes in beside held, because held may have lost its server messages just
        // above. Without it, a fetched message already on display would look new and could take
        // away another unsent message with the same text.
        const MessageList merged(mergeById(_withoutDelivered(held, shown, fetched), fetched));
        setState(state().copyWith({.messages = merged,
                                   .isLoading = false,
                                   .hasMore = serverKnownCount(merged) < total,
                                   .total = total}));
        _log(QStringLiteral("merged %1 msgs").arg(merged.size()));
        _flushCache();
        cache.upsertAll(toQList(fetched));
        // Set after the messages have been handed to the cache, and only ever raised. A mark ahead
        // of its messages would make later loads ask past them and leave a gap.
        if (wholeUpTo > syncMark) cache.setSyncMark(id, wholeUpTo);

        std::optional<QList<ConversationMemberModel>> members = co_await membersRequest;
        if (!self) co_return;
        const bool receiptsEnabled = co_await switchRequest;
        if (!self) co_return;
        setState(state().copyWith(
            {.readReceiptEnabled = receiptsEnabled,
             .members = std::move(members)}));

        // Only what the user has in front of them is read; the list's unread count and mention
        // mark go with it.
        if (isOnScreen()) markRead();
    } catch (...) {
        // Only stored here: the state may not be touched before the check that the notifier still
        // exists.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        const QString text = failureText(failure);
        _log(QStringLiteral("ERROR: ") + text);
        // Messages shown from the cache or by an earlier load stay; only the loading flag and the
        // error change.
        setState(state().copyWith({.isLoading = false,
                                   .error = app::tr(QStringLiteral("im.loadFailed"),
                                                    {FailureMessage::told(failure)})}));
    }
    _log(QStringLiteral("exit"));
}

QCoro::Task<void> ChatNotifier::loadMore() {
    // isLoadingMore is set before the first co_await, so a second call while a page is on its way
    // ends here and the same page is not added twice.
    if (state().isLoadingMore || !state().hasMore) co_return;
    QPointer<ChatNotifier> self(this);
    const qint64 id = conversationId;
    ImRemote& api = api_;
    ChatCache& cache = cache_;

    setState(state().copyWith({.isLoadingMore = true}));
    const MessageList held = state().messages;
    std::optional<qint64> beforeId;  // the oldest message the server knows
    // With only local messages held, beforeId stays empty: the page is then requested without an
    // upper bound, and the comparison with it below is skipped.
    for (const MessageModel& m : held) {
        if (m.id > 0 && (!beforeId || m.id < *beforeId)) beforeId = m.id;
    }
    const qsizetype heldBefore = serverKnownCount(held);

    std::exception_ptr failure;
    try {
        const ImMessageHistory page =
            co_await api.listMessages(id, kPageSize, {.beforeId = beforeId});
        if (!self) co_return;
        // Read after the page has arrived, so that a clear made during the request also counts.
        const qint64 clearMark = co_await cache.getClearMark(id);
        if (!self) co_return;

        // Only what is older than the oldest held message counts: a server that ignores before_id
        // must not repeat newer messages in front of the list.
        const MessageList now = state().messages;
        std::vector<MessageModel> fetchedPage(page.messages.begin(), page.messages.end());
        _applyLaterChanges(fetchedPage);
        std::vector<MessageModel> older;
        QSet<qint64> seen;
        for (const MessageModel& m : fetchedPage) {
            // With a clear mark of 40 and an oldest held id of 60, only the ids 41 to 59 get past
            // this test and the next one.
            if (clearMark > 0 && m.id <= clearMark) continue;
            if (beforeId && m.id >= *beforeId) continue;
            // The list is compared as it is after both waits, since messages may have come in
            // meanwhile. The set catches an id that occurs twice within the page.
            if (now.contains(m.id) || seen.contains(m.id)) continue;
            seen.insert(m.id);
            older.push_back(m);
        }
        std::stable_sort(older.begin(), older.end(), createdBefore);
        _flushCache();
        cache.upsertAll(toQList(older));
        // The page is judged by what is left after filtering. A server that repeats newer messages
        // leaves too few, which ends the paging instead of asking for the same page again and
        // again.
        const bool hasMore = static_cast<int>(older.size()) >= kPageSize && heldBefore < page.total;
        setState(state().copyWith({.messages = now.prepended(older),
                                   .isLoadingMore = false,
                                   .hasMore = hasMore,
                                   .total = page.total}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // hasMore is left as it was, so the same page can be asked for again after a failure.
    setState(state().copyWith(
        {.isLoadingMore = false,
         .error = app::tr(QStringLiteral("im.loadMoreFailed"),
                          {FailureMessage::shown(failure, QStringLiteral("[IM] older messages"))})}));
}

QCoro::Task<void> ChatNotifier::syncAfterReconnect() {
    // A chat opened earlier and left would mark what arrived meanwhile read; it reloads when shown.
    if (!isOnScreen()) {
        resyncPending_ = true;
        co_return;
    }
    co_await load();
}

// Makes up for what was put off while the chat was not in front of the user: a missed resync
// becomes a load(), otherwise a read mark is sent if one is due. During a load it does nothing, as
// a load that succeeds marks the chat read itself.
void ChatNotifier::catchUp() {
    if (loadsRunning_ > 0 || !isOnScreen()) return;
    if (resyncPending_) {
        load();
        return;
    }
    // Walks back over local messages to the last one the server knows, and stops there whether or
    // not a mark is due. With ids 7, 8 and -1 and a mark already sent for 8, nothing goes out.
    for (qsizetype i = state().messages.size() - 1; i >= 0; --i) {
        const qint64 id = state().messages[i].id;
        if (id <= 0) continue;
        if (id > readMarkSent_) markRead();
        return;
    }
}

// Without a notification service the chat counts as off screen, so nothing is marked read
// automatically and a resync after a reconnect is put off.
bool ChatNotifier::isOnScreen() const {
    const NotificationService* n = env_.notifications;
    return n && !n->inBackground && n->currentConversationId == conversationId;
}

QCoro::Task<void> ChatNotifier::ensureMembersLoaded() {
    if (!state().members.isEmpty()) co_return;
    QPointer<ChatNotifier> self(this);
    std::optional<QList<ConversationMemberModel>> members =
        co_await fetchMembersQuietly(api_, conversationId);
    // An empty answer is dropped like a failed one, so the next call asks again.
    if (!self || !members || members->isEmpty()) co_return;
    setState(state().copyWith({.members = std::move(*members)}));
}

// ---- Events -----------------------------------------------------------------------------------

void ChatNotifier::_onMessageNew(const QJsonObject& data) {
    using namespace json_fields;
    const qint64 id = readInt(data, QStringLiteral("id"));
    if (readInt(data, QStringLiteral("conversation_id")) != conversationId) return;
    if (state().messages.contains(id)) return;  // delivered again

    // A recall time is not taken from a new message; the copy is made only when there is one.
    const QString revokedKey = QStringLiteral("revoked_at");
    MessageModel message = [&] {
        if (!data.contains(revokedKey)) return MessageModel::fromJson(data);
        QJsonObject fields = data;
        fields.remove(revokedKey);
        return MessageModel::fromJson(fields);
    }();
    message.isPending = false;
    message.sendFailed = false;
    // Without a known user no message counts as mine, and no local message is taken for delivered.
    const bool mine = currentUserId_ > 0 && message.senderId == currentUserId_;

    MessageList messages = state().messages;
    if (mine) {
        if (const std::optional<qsizetype> echoed = _matchEcho(message)) {
            // With the entry gone, the echo timeout finds nothing to mark as failed. The id has to
            // be read before the removal, after which the index points to another message.
            awaitingEcho_.remove(messages[*echoed].id);
            messages = messages.removedAt(*echoed);
        }
    }
    // The local copy goes and the server's copy comes in one state change, so the two are never in
    // the state together.
    setState(state().copyWith({.messages = messages.appended(message)}));
    // The message is moved away here, so the state must have received its copy before this.
    _cacheLater(std::move(message));

    if (isOnScreen()) markRead();
}

// Removes local messages whose server copy came with a fetch, as happens when the connection broke
// before the echo. Fetched messages already held are skipped: their local copies are gone, and
// they would otherwise claim another unsent message with the same content.
MessageList ChatNotifier::_withoutDelivered(MessageList messages, const MessageList& shown,
                                            const std::vector<MessageModel>& fetched) {
    if (currentUserId_ <= 0) return messages;
    for (const MessageModel& m : fetched) {
        if (m.senderId != currentUserId_ || shown.contains(m.id) || messages.contains(m.id))
            continue;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const MessageModel& held = messages[i];
            // A fetched message can be an old one that happens to read the same. The file name
            // must therefore match too, and the two creation times may differ by at most
            // kDeliveredWithinSecs in either direction.
            if (held.id >= 0 || !held.isPending || held.senderId != currentUserId_ ||
                !sameEcho(held, m) || held.fileName != m.fileName ||
                std::abs(held.createdAt.secsTo(m.createdAt)) > kDeliveredWithinSecs) {
                continue;
            }
            // held refers into messages, so its id is used before the list is replaced.
            awaitingEcho_.remove(held.id);
            messages = messages.removedAt(i);
            // One fetched copy accounts for one send. If the same text was sent twice and the
            // fetch brings it once, one local message stays.
            break;
        }
    }
    return messages;
}

// Brings fetched copies up to what events and the user's own actions have changed. Deleted
// messages leave the page; recalled ones get the time noted by _setMessageRevoked(), unless the
// copy already has one from the server.
void ChatNotifier::_applyLaterChanges(std::vector<MessageModel>& fetched) const {
    std::erase_if(fetched, [this](const MessageModel& m) { return deletedIds_.contains(m.id); });
    for (MessageModel& m : fetched) {
        if (m.revokedAt) continue;
        if (const auto it = revokedAt_.constFind(m.id); it != revokedAt_.constEnd()) {
            m.revokedAt = *it;
            m.isPending = false;
            m.sendFailed = false;
        }
    }
}

// Finds the local message that an arriving message of the user's belongs to and returns its index
// in the state's list. One still waiting goes before one marked failed, but failed ones count too,
// since an echo may come after its timeout.
std::optional<qsizetype> ChatNotifier::_matchEcho(const MessageModel& echo) {
    const MessageList& messages = state().messages;
    std::optional<qsizetype> pending;
    std::optional<qsizetype> failed;
    // One pass does two jobs: it drops ids whose messages are no longer held and notes the best
    // match on the way. The predicate must visit every id, so it does not stop at the first match.
    std::erase_if(localIds_, [&](qint64 localId) {
        const std::optional<qsizetype> index = messages.indexOf(localId);
        if (!index) return true;  // no longer held
        const MessageModel& held = messages[*index];
        if (held.isPending && held.senderId == currentUserId_ && sameEcho(held, echo)) {
            std::optional<qsizetype>& slot = held.sendFailed ? failed : pending;
            // Equal texts are echoed to the earliest first: of matches at 12 and 9, the one at 9
            // is taken.
            if (!slot || *index < *slot) slot = index;
        }
        return false;
    });
    return pending ? pending : failed;
}

void ChatNotifier::_onMessageRevoked(const QJsonObject& data) {
    const qint64 id = json_fields::readInt(data, QStringLiteral("message_id"));
    if (id == 0) return;
    // The message may still be waiting in toCache_. It is written first, so that the mark follows
    // it and a later flush does not write the unmarked copy over it.
    _flushCache();
    cache_.markRevoked(id);
    _setMessageRevoked(id);
}

void ChatNotifier::_setMessageRevoked(qint64 id) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Noted even if the message is not held, because a page still on its way may bring it without
    // its recall time.
    revokedAt_.insert(id, now);
    MessageList messages = state().messages;
    if (const std::optional<qsizetype> index = messages.indexOf(id)) {
        messages = messages.replacedAt(
            *index, messages[*index].copyWith({.revokedAt = now,
                                               .isPending = false,
                                               .sendFailed = false}));
    }
    setState(state().copyWith({.messages = std::move(messages)}));
}

void ChatNotifier::_onMessageDeleted(const QJsonObject& data) {
    const qint64 id = json_fields::readInt(data, QStringLiteral("message_id"));
    if (id == 0) return;
    // Kept for pages requested before the deletion, which may still contain the message;
    // _applyLaterChanges() then drops it.
    deletedIds_.insert(id);
    _flushCache();
    cache_.markDeleted(id);
    if (const std::optional<qsizetype> index = state().messages.indexOf(id)) {
        setState(state().copyWith({.messages = state().messages.removedAt(*index)}));
    }
}

void ChatNotifier::_onReadNotify(const QJsonObject& data) {
    using namespace json_fields;
    if (readInt(data, QStringLiteral("conversation_id")) != conversationId) return;
    const qint64 userId = readInt(data, QStringLiteral("user_id"));
    const qint64 lastRead = readInt(data, QStringLiteral("last_read_msg_id"));
    if (userId == 0) return;
    // Asking for a mutable begin() detaches this copy from the state's list. The change thus shows
    // only through setState(), and _othersReadPositions() recognises a different list and sorts
    // again.
    QList<ConversationMemberModel> members = state().members;
    const auto member =
        std::find_if(members.begin(), members.end(),
                     [userId](const ConversationMemberModel& m) { return m.userId == userId; });
    // A read position only moves forward: with 90 held, a late notice of 85 is dropped, as is one
    // for a user not in the list.
    if (member == members.end() || lastRead <= member->lastReadMsgId) return;
    member->lastReadMsgId = lastRead;
    setState(state().copyWith({.members = std::move(members)}));
}

void ChatNotifier::_onConversationUpdated(const QJsonObject& data) {
    using namespace json_fields;
    if (readInt(data, QStringLiteral("conversation_id")) != conversationId) return;
    if (readText(data, QStringLiteral("action")) != QLatin1String(kDissolvedAction)) return;
    if (!state().dissolved) setState(state().copyWith({.dissolved = true}));
}

// While this is set, sendText() and resendLocal() do nothing, and _sendPending() marks its message
// as failed. An upload that ends after the removal therefore leaves a failed message in the list.
void ChatNotifier::setRemoved(bool removed) {
    if (state().removed != removed) setState(state().copyWith({.removed = removed}));
}

void ChatNotifier::_onConversationCleared(qint64 id) {
    if (id != conversationId) return;
    // The bookkeeping goes with the messages. Echo timers that are still running find no entry and
    // do nothing.
    localIds_.clear();
    awaitingEcho_.clear();
    setState(state().copyWith({.messages = MessageList(), .hasMore = false, .total = 0}));
}

void ChatNotifier::_onConnectionLost() {
    // The ids are copied out and the map is emptied before the state changes, so the timers of
    // these sends have nothing left to do and the messages are marked failed now, not after the
    // timeout.
    std::vector<qint64> ids(awaitingEcho_.keyBegin(), awaitingEcho_.keyEnd());
    awaitingEcho_.clear();
    _markFailed(ids);
}

// ---- Sending ----------------------------------------------------------------------------------

void ChatNotifier::sendText(QString text, QList<qint64> atUsers) {
    // Trimming serves the test only; the text is sent as it was typed.
    if (text.trimmed().isEmpty() || state().removed) return;
    // Read before the state change below, which clears the reply.
    const std::optional<qint64> replyToId = state().replyToId;
    const std::optional<UserModel> me = env_.currentUser ? env_.currentUser() : std::nullopt;
    const qint64 id = _nextLocalId();

    MessageModel message;
    message.id = id;
    message.conversationId = conversationId;
    message.senderId = currentUserId_;
    message.senderName = me ? me->name : QString();
    message.senderAvatar = me ? me->avatarUrl : QString();
    message.type = message_type::kText;
    message.content = text;
    // In a message 0 stands for no reply; resendLocal() relies on that when it rebuilds the
    // request.
    message.replyToId = replyToId.value_or(0);
    message.atUsers = atUsers;
    message.createdAt = QDateTime::currentDateTimeUtc();
    message.isPending = true;
    localIds_.push_back(id);
    setState(state().copyWith({.messages = state().messages.appended(message),
                               .clearReply = true,
                               .atUserIds = QList<qint64>{}}));

    // The message is in the list already, so without a connection it stays there marked as failed,
    // and resendLocal() can send it later.
    if (!ws_.isConnected()) {
        _markLocalFailed(id);
        return;
    }
    QJsonObject data{{"conversation_id", conversationId},
                     {"type", message_type::kText},
                     {"content", text},
                     {"at_users", toJsonArray(atUsers)}};
    if (replyToId) data.insert(QStringLiteral("reply_to_id"), *replyToId);
    _sendPending(id, data);
}

QCoro::Task<bool> ChatNotifier::sendFile(QByteArray bytes, QString fileName) {
    return _uploadAndSend(std::move(bytes), std::move(fileName), message_type::kFile);
}

QCoro::Task<bool> ChatNotifier::sendImage(QByteArray bytes, QString fileName) {
    return _uploadAndSend(std::move(bytes), std::move(fileName), message_type::kImage);
}

QCoro::Task<bool> ChatNotifier::sendVideo(QByteArray bytes, QString fileName) {
    return _uploadAndSend(std::move(bytes), std::move(fileName), message_type::kVideo);
}

// The upload comes first and only its success creates a local message, because the message needs
// the uploaded file's address. True means that the upload went through and the message was added;
// the message itself can still end up marked as failed.
QCoro::Task<bool> ChatNotifier::_uploadAndSend(QByteArray bytes, QString fileName, int type) {
    QPointer<ChatNotifier> self(this);
    // Taken before the bytes are moved into the upload, for the log line after a failure.
    const qsizetype size = bytes.size();
    std::exception_ptr failure;
    try {
        const ImUploadResult upload = co_await api_.uploadFile(std::move(bytes), fileName);
        if (!self) co_return false;
        _addLocalAndSend(upload.fileName, upload.fileSize, upload.fileUrl, type,
                         type == message_type::kVideo ? upload.thumbnailUrl : QString());
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (type == message_type::kImage) {
        qDebug().noquote() << QStringLiteral("[IM] sendImage failed: %1 (size=%2, file=%3)")
                                  .arg(failureText(failure))
                                  .arg(size)
                                  .arg(fileName);
    }
    co_return false;
}

QCoro::Task<bool> ChatNotifier::sendFileFromPath(QString path, QString fileName, int messageType) {
    QPointer<ChatNotifier> self(this);
    // Only image and video keep their type; any other value is sent as a plain file.
    const int type = messageType == message_type::kImage || messageType == message_type::kVideo
                         ? messageType
                         : message_type::kFile;
    try {
        const ImUploadResult upload = co_await api_.uploadFileFromPath(path, fileName);
        if (!self) co_return false;
        _addLocalAndSend(upload.fileName, upload.fileSize, upload.fileUrl, type,
                         type == message_type::kVideo ? upload.thumbnailUrl : QString());
        co_return true;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[IM] upload of %1 failed: %2")
                                  .arg(fileName, failureText(std::current_exception()));
    }
    co_return false;
}

// The part after an upload, which takes the same course as sendText() but has no text or mentions
// and leaves the chosen mentions alone. The reply is read here, after the upload, so one picked
// while it ran is used and then cleared.
void ChatNotifier::_addLocalAndSend(const QString& fileName, qint64 fileSize,
                                    const QString& fileUrl, int type, const QString& thumbnailUrl) {
    const std::optional<qint64> replyToId = state().replyToId;
    const std::optional<UserModel> me = env_.currentUser ? env_.currentUser() : std::nullopt;
    const qint64 id = _nextLocalId();

    MessageModel message;
    message.id = id;
    message.conversationId = conversationId;
    message.senderId = currentUserId_;
    message.senderName = me ? me->name : QString();
    message.senderAvatar = me ? me->avatarUrl : QString();
    message.type = type;
    message.fileUrl = fileUrl;
    message.fileName = fileName;
    message.fileSize = fileSize;
    message.thumbnailUrl = thumbnailUrl;
    message.replyToId = replyToId.value_or(0);
    message.createdAt = QDateTime::currentDateTimeUtc();
    message.isPending = true;
    localIds_.push_back(id);
    setState(
        state().copyWith({.messages = state().messages.appended(message), .clearReply = true}));

    if (!ws_.isConnected()) {
        _markLocalFailed(id);
        return;
    }
    QJsonObject data{{"conversation_id", conversationId},
                     {"type", type},
                     {"content", QString()},
                     {"file_url", fileUrl},
                     {"file_name", fileName},
                     {"file_size", fileSize}};
    if (!thumbnailUrl.isEmpty()) data.insert(QStringLiteral("thumbnail_url"), thumbnailUrl);
    if (replyToId) data.insert(QStringLiteral("reply_to_id"), *replyToId);
    _sendPending(id, data);
}

// Sends a failed message again under its old local id, so it keeps its place and creation time.
// The request is rebuilt from the stored message; a message that is not marked failed, a lost
// connection or a removed member ends the call without a change.
void ChatNotifier::resendLocal(qint64 id) {
    const std::optional<qsizetype> index = state().messages.indexOf(id);
    if (!index) return;
    const MessageModel held = state().messages[*index];
    if (!held.sendFailed || !ws_.isConnected() || state().removed) return;

    const MessageModel retry = held.copyWith({.isPending = true, .sendFailed = false});
    QJsonObject data{{"conversation_id", conversationId}, {"type", retry.type},
                     {"content", retry.content},          {"at_users", toJsonArray(retry.atUsers)},
                     {"file_url", retry.fileUrl},         {"file_name", retry.fileName},
                     {"file_size", retry.fileSize}};
    if (!retry.thumbnailUrl.isEmpty())
        data.insert(QStringLiteral("thumbnail_url"), retry.thumbnailUrl);
    if (retry.replyToId > 0) data.insert(QStringLiteral("reply_to_id"), retry.replyToId);
    // The failed flag is taken off before sending. If the socket refuses at once, _markFailed()
    // has to find a message not yet marked, and its mark must be the last change.
    setState(state().copyWith({.messages = state().messages.replacedAt(*index, retry)}));
    _sendPending(id, data);
}

void ChatNotifier::_sendPending(qint64 id, const QJsonObject& data) {
    // The server refuses a removed member's message; it would only fail after the echo timeout.
    if (state().removed || !ws_.send(QLatin1String(event::kSend), data)) {
        _markLocalFailed(id);
        return;
    }
    // Tells the timers of repeated sends apart. If attempt 5 failed and the message went out again
    // as attempt 6, a timer left from 5 finds 6 in the map and leaves the message alone.
    const quint64 attempt = ++sendAttempts_;
    awaitingEcho_.insert(id, attempt);
    // The notifier is the timer's context, so the callback does not run once the notifier is
    // destroyed.
    QTimer::singleShot(env_.echoTimeout, this, [this, id, attempt] {
        const auto it = awaitingEcho_.constFind(id);
        if (it == awaitingEcho_.constEnd() || *it != attempt)
            return;  // echoed, or sent again since
        awaitingEcho_.erase(it);
        _markLocalFailed(id);
    });
}

void ChatNotifier::_markLocalFailed(qint64 id) {
    _markFailed({id});
}

// isPending stays set on a failed message, so that _matchEcho() still recognises a late echo and
// load() keeps the message. Ids that are gone or already failed are skipped, and a whole batch
// makes at most one state change.
void ChatNotifier::_markFailed(const std::vector<qint64>& ids) {
    MessageList messages = state().messages;
    bool changed = false;
    for (qint64 id : ids) {
        const std::optional<qsizetype> index = messages.indexOf(id);
        if (!index || !messages[*index].isPending || messages[*index].sendFailed) continue;
        messages = messages.replacedAt(*index, messages[*index].copyWith({.sendFailed = true}));
        changed = true;
    }
    if (changed) setState(state().copyWith({.messages = std::move(messages)}));
}

void ChatNotifier::setReply(qint64 messageId) {
    setState(state().copyWith({.replyToId = messageId}));
}

void ChatNotifier::cancelReply() {
    setState(state().copyWith({.clearReply = true}));
}

void ChatNotifier::addAtUser(qint64 userId) {
    // A user is listed once; choosing the same one again changes nothing.
    if (state().atUserIds.contains(userId)) return;
    QList<qint64> ids = state().atUserIds;
    ids.append(userId);
    setState(state().copyWith({.atUserIds = std::move(ids)}));
}

// ---- Read marks and receipts ------------------------------------------------------------------

void ChatNotifier::_sendReadMark() {
    // The newest message the server knows; local ids mean nothing to it. Found before sending, as
    // a failed send can change the state.
    std::optional<qint64> newest;
    const MessageList messages = state().messages;
    for (qsizetype i = messages.size() - 1; i >= 0 && !newest; --i) {
        if (messages[i].id > 0) newest = messages[i].id;
    }
    if (!newest) return;
    // The newest held id can fall when a message is deleted. With a mark at 90 and 88 now the
    // newest, the value stays 90, and catchUp() does not see a reason to send again.
    readMarkSent_ = std::max(readMarkSent_, *newest);
    ws_.send(QLatin1String(event::kRead),
             QJsonObject{{"conversation_id", conversationId}, {"last_read_msg_id", *newest}});
}

void ChatNotifier::markRead() {
    if (state().messages.isEmpty()) return;
    _sendReadMark();
    // Queued, so that it comes after every handler of the event being dispatched, the list's own
    // unread count included; one queued update serves every read mark made before it runs.
    if (listReadMarkQueued_) return;
    listReadMarkQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the list is touched, so that a read mark made from there on queues an
            // update of its own.
            listReadMarkQueued_ = false;
            try {
                // An exception must not escape into Qt's event loop, so a list that cannot be
                // reached is passed over.
                ref_.read(conversationListProvider).applyReadMark(conversationId);
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

// Gives the other members' read positions in ascending order for the counting methods, sorting
// only when the member list has changed. readPositionsOf_ shares the data of the list last used,
// so any writer has to detach from it first, and the new data is then told apart by
// isSharedWith().
const std::vector<qint64>& ChatNotifier::_othersReadPositions() const {
    const QList<ConversationMemberModel> members = state().members;  // shares, copies nothing
    if (readPositionsOf_.isSharedWith(members) && readPositionsOf_.size() == members.size())
        return othersReadPositions_;
    othersReadPositions_.clear();
    othersReadPositions_.reserve(static_cast<std::size_t>(members.size()));
    for (const ConversationMemberModel& m : members) {
        if (m.userId != currentUserId_) othersReadPositions_.push_back(m.lastReadMsgId);
    }
    std::sort(othersReadPositions_.begin(), othersReadPositions_.end());
    readPositionsOf_ = members;
    return othersReadPositions_;
}

int ChatNotifier::othersCount() const {
    return static_cast<int>(_othersReadPositions().size());
}

QList<ConversationMemberModel> ChatNotifier::readersOf(qint64 messageId) const {
    QList<ConversationMemberModel> readers;
    for (const ConversationMemberModel& m : state().members) {
        // Reading goes by position: whoever has read up to this id or beyond counts as having read
        // the message.
        if (m.userId != currentUserId_ && m.lastReadMsgId >= messageId) readers.append(m);
    }
    return readers;
}

// Counts by binary search what readersOf() would list. For the positions 10, 20, 20 and 35 and
// message 20, the lower bound is the first 20, which leaves three readers.
int ChatNotifier::readCountOf(qint64 messageId) const {
    const std::vector<qint64>& positions = _othersReadPositions();
    return static_cast<int>(positions.end() -
                            std::lower_bound(positions.begin(), positions.end(), messageId));
}

QList<ConversationMemberModel> ChatNotifier::unreadersOf(qint64 messageId) const {
    QList<ConversationMemberModel> unreaders;
    for (const ConversationMemberModel& m : state().members) {
        // The exact opposite of the test in readersOf(), so each other member is in one of the two
        // lists and not in both.
        if (m.userId != currentUserId_ && m.lastReadMsgId < messageId) unreaders.append(m);
    }
    return unreaders;
}

// ---- Recall and delete ------------------------------------------------------------------------

QCoro::Task<bool> ChatNotifier::deleteMessage(qint64 id) {
    if (id < 0) {
        // Never sent to the server: it only exists here.
        if (const std::optional<qsizetype> index = state().messages.indexOf(id)) {
            // Ends the wait for an echo as well, so the running timer finds no entry.
            awaitingEcho_.remove(id);
            setState(state().copyWith({.messages = state().messages.removedAt(*index)}));
            co_return true;
        }
        co_return false;
    }
    QPointer<ChatNotifier> self(this);
    ChatCache& cache = cache_;
    // The cache is marked even when the chat, or its whole session, ended meanwhile.
    const std::shared_ptr<ChatCache> keep = env_.ownCache;
    const bool deleted = co_await api_.deleteMessage(id);
    // When the server refuses, the cache and the list stay untouched.
    if (!deleted) co_return false;
    if (self) deletedIds_.insert(id);
    if (self) _flushCache();
    cache.markDeleted(id);
    // The server has deleted the message, so the answer is true even if the chat is gone and has
    // no list to update.
    if (!self) co_return true;
    // Looked up only now, as the list may have changed during the request and a deletion event may
    // have removed the message already.
    if (const std::optional<qsizetype> index = state().messages.indexOf(id)) {
        setState(state().copyWith({.messages = state().messages.removedAt(*index)}));
    }
    co_return true;
}

QCoro::Task<bool> ChatNotifier::revokeMessage(qint64 id) {
    if (id < 0) co_return false;  // the server never had it
    QPointer<ChatNotifier> self(this);
    ChatCache& cache = cache_;
    // The cache is marked even if the chat ends during the request, while cache is only a
    // reference; this holds ownCache until then.
    const std::shared_ptr<ChatCache> keep = env_.ownCache;
    const bool revoked = co_await api_.revokeMessage(id);
    if (!revoked) co_return false;
    // Live messages go to the cache before the mark, in the same order as for a recall event. If
    // that event arrives as well, the steps simply run again and the noted time is replaced.
    if (self) _flushCache();
    cache.markRevoked(id);
    if (self) _setMessageRevoked(id);
    co_return true;
}

}  // namespace app
