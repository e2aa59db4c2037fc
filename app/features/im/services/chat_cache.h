#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "features/im/models/message_model.h"

namespace app {

class ChatCacheStore;
class DatabaseWorker;

// The local copy of chat messages: one SQLite file per server and user, so that a chat shows its
// recent history at once and fetches only what is newer, and one user's messages never show for
// another. Per conversation it also keeps a clear mark:
// clearing local history deletes the cached messages up to a message id and keeps them hidden from
// later reads.
//
// Best effort: no operation ever raises; failures are printed as "[ChatCache] <op> failed: ..." and
// answer a neutral result. All database work runs on one worker thread that owns the connection;
// results come back to the caller's thread. The file follows the configured server and the user: an
// operation that finds either changed closes the old file and opens the new one. While nobody is
// signed in nothing is read or written. A file of the earlier per-server layout cannot be told
// whose it is: it is set aside when a user's file is first opened, and read for nobody.
class ChatCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr auto kFilePrefix = "im_chat_cache";

    struct Settings {
        // The configured server address; by default ServerConfig::instance().host().
        std::function<QString()> host;
        // The signed-in user's id; 0 (or unset) while nobody is.
        std::function<qint64()> userId;
        // The folder of the cache files; by default the per-user application-support folder.
        QString folder;
    };

    // A session's cache over the configured server and the default folder, for the user |userId|
    // names; its file is closed cleanly when the application quits.
    static std::shared_ptr<ChatCache> forSession(std::function<qint64()> userId);

    // Tests and tools build their own over a folder of their choice.
    explicit ChatCache(Settings settings = {}, QObject* parent = nullptr);
    ~ChatCache() override;

    // "im_chat_cache" + (without a server nothing, else "_" + the host with every character other
    // than ASCII letters, digits, ".", "_" and "-" replaced by "_") + "_user" + the id + ".db".
    static QString dbName(const QString& host, qint64 userId);
    // The earlier layout's file of a server, shared by whoever signed in there.
    static QString sharedDbName(const QString& host);
    // The file for the server configured now and the signed-in user; empty while nobody is.
    QString databasePath() const;

    // Messages with an id of 0 or below (optimistic ones) are never stored.
    QCoro::Task<void> upsert(MessageModel message);
    // One transaction for the whole batch; nothing happens (not even opening) when no message has
    // an id above 0.
    QCoro::Task<void> upsertAll(QList<MessageModel> messages);
    QCoro::Task<void> markDeleted(qint64 messageId);
    // Stamps the message as recalled now.
    QCoro::Task<void> markRevoked(qint64 messageId);
    // 0 when the conversation has none.
    QCoro::Task<qint64> getClearMark(qint64 conversationId);
    // The newest id up to which the history is held without a gap (not the newest cached id:
    // live messages land above it); 0 when unknown.
    QCoro::Task<qint64> getSyncMark(qint64 conversationId);
    QCoro::Task<void> setSyncMark(qint64 conversationId, qint64 upToId);
    // Cached messages above the clear mark.
    QCoro::Task<qint64> countForConversation(qint64 conversationId);
    // The kPageSize newest messages above the clear mark, oldest first.
    QCoro::Task<QList<MessageModel>> queryByConversation(qint64 conversationId);
    // Deletes the conversation's messages up to |upToId| and remembers |upToId| as its clear mark
    // (a later clear replaces it, also with a smaller value), in one transaction; then emits
    // conversationCleared. A mark of 0 hides nothing.
    QCoro::Task<void> clearUpTo(qint64 conversationId, qint64 upToId);

    // Waits until every operation started so far has finished on the worker (shutdown, tests).
    void drain();

signals:
    // The stream of cleared conversations: emitted by clearUpTo once the clear is stored.
    void conversationCleared(qint64 conversationId);

private:
    // Runs |job| on the worker against the store opened on |path| (reopening it when the server
    // changed); answers |neutral| when the file cannot be opened or the job fails.
    template <class T>
    QCoro::Task<T> withStore(QString operation, std::function<T(ChatCacheStore&)> job, T neutral);
    QCoro::Task<bool> withStore(QString operation, std::function<void(ChatCacheStore&)> job);

    // Worker side: the store open on |path|, or null when it cannot be opened. |shared| is the
    // earlier layout's file, set aside before a new file is opened.
    ChatCacheStore* storeFor(const QString& path, const QString& shared);

    QString folder() const;

    Settings settings_;
    std::unique_ptr<ChatCacheStore> store_;  // touched only on the worker
    std::unique_ptr<DatabaseWorker> worker_;
};

}  // namespace app
