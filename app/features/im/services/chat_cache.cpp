/*
 * Turns each cache request into a job for one database worker and hands its result back through a
 * coroutine. The file path is worked out on the calling thread from the current host and user and
 * travels with the job; the worker compares it with the path of the open store and reopens when
 * they differ. Errors are caught on the worker, printed and replaced by a neutral value. The store
 * is created and used inside worker jobs, and destroyed only after the worker has gone.
 */
#include "features/im/services/chat_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>

#include "core/storage/server_config.h"
#include "core/utils/diag_log.h"
#include "core/utils/time_format.h"
#include "features/im/services/chat_cache_store.h"
#include "features/im/services/database_worker.h"
#include "features/im/services/sqlite_error.h"
#include "features/im/services/sqlite_library.h"

namespace app {

// The store's own constant sets the SQL limit, while callers see the one in ChatCache; the build
// stops if the two drift apart.
static_assert(ChatCache::kPageSize == ChatCacheStore::kPageSize);

namespace {

using Job = std::function<void(ChatCacheStore&)>;
constexpr auto kLogTag = "CACHE";

void printFailure(const QString& operation, const QString& error) {
    qWarning().noquote() << QStringLiteral("[ChatCache] ") + operation +
                                QStringLiteral(" failed: ") + error;
}

bool isFileNameSafe(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'.' || u == u'_' || u == u'-';
}

// "im_chat_cache", then "_" and the server's address made safe for a file name, if there is one.
QString serverStem(const QString& host) {
    if (host.isEmpty()) return QLatin1String(ChatCache::kFilePrefix);
    QString safe = host;
    // A host chat.local:8080 becomes chat.local_8080: the dot is kept, the colon is not.
    std::replace_if(
        safe.begin(), safe.end(), [](QChar c) { return !isFileNameSafe(c); }, QChar(u'_'));
    return QLatin1String(ChatCache::kFilePrefix) + u'_' + safe;
}

// Moves the earlier layout's file, with its journal, out of the way under a name nothing opens.
void setAsideShared(const QString& path) {
    if (!QFile::exists(path)) return;
    const QString stamp = QStringLiteral(".unowned-") + QDateTime::currentDateTimeUtc().toString(
                                                            QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp goes before the suffix, so a moved log is still named after its moved database
    // plus "-wal", the pairing by which SQLite finds it.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = path + suffix;
        if (!QFile::exists(from)) continue;
        // Removal is the fallback when the rename fails. If both fail it is only printed, and the
        // user's own file is opened all the same.
        if (!QFile::rename(from, path + stamp + suffix) && !QFile::remove(from))
            printFailure(QStringLiteral("open"), QStringLiteral("cannot set aside ") + from);
    }
    diagLog(QLatin1String(kLogTag),
            QStringLiteral("set aside unowned ") + QFileInfo(path).fileName());
}

}  // namespace

std::shared_ptr<ChatCache> ChatCache::forSession(std::function<qint64()> userId) {
    auto created = std::make_shared<ChatCache>(Settings{.userId = std::move(userId)});
    if (auto* app = QCoreApplication::instance()) {
        // A clean close folds the write-ahead log back into the file.
        ChatCache* cache = created.get();
        // The cache is the context object of the connection, so destroying it earlier removes the
        // handler and the raw pointer is not used afterwards.
        QObject::connect(app, &QCoreApplication::aboutToQuit, cache, [cache] {
            // The close is posted because store_ belongs to the worker; drain() then holds up
            // quitting until it has run.
            cache->worker_->post<void>([cache] {
                if (cache->store_) cache->store_->close();
            });
            cache->drain();
        });
    }
    return created;
}

ChatCache::ChatCache(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      worker_(std::make_unique<DatabaseWorker>(QStringLiteral("ChatCache"))) {
    // Kept as a function instead of a stored string, so that each operation sees the host
    // configured at that moment.
    if (!settings_.host) settings_.host = [] { return ServerConfig::instance().host(); };
}

// Pending jobs hold a raw this and use store_, so the worker has to finish before the store is
// destroyed. Swapping the two resets would leave those jobs without their store.
ChatCache::~ChatCache() {
    worker_.reset();  // runs the pending operations first
    store_.reset();
}

QString ChatCache::sharedDbName(const QString& host) {
    return serverStem(host) + QStringLiteral(".db");
}

// Host chat.local:8080 and user 42 give im_chat_cache_chat.local_8080_user42.db; without a host it
// is im_chat_cache_user42.db. The shared name has the same stem but no user part, so the two
// layouts do not collide.
QString ChatCache::dbName(const QString& host, qint64 userId) {
    return serverStem(host) + QStringLiteral("_user") + QString::number(userId) +
           QStringLiteral(".db");
}

QString ChatCache::databasePath() const {
    const qint64 userId = settings_.userId ? settings_.userId() : 0;
    // The empty path is how withStore() learns that nobody is signed in; it then stops before
    // involving the worker.
    if (userId <= 0) return {};
    return QDir::toNativeSeparators(QDir(folder()).filePath(dbName(settings_.host(), userId)));
}

QString ChatCache::folder() const {
    return settings_.folder.isEmpty()
               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
               : settings_.folder;
}

void ChatCache::drain() {
    worker_->drain();
}

// Runs on the worker at the start of each operation. Usually the path matches and the open store
// is returned at once; the close, the setting aside and the open happen only when the path differs
// or the store is closed.
ChatCacheStore* ChatCache::storeFor(const QString& path, const QString& shared) {
    const SqliteLibrary* library = SqliteLibrary::instance();
    if (!library) {
        printFailure(QStringLiteral("open"), QStringLiteral("the SQLite library is not available"));
        return nullptr;
    }
    if (!store_) store_ = std::make_unique<ChatCacheStore>(*library);
    if (store_->isOpen() && store_->path() == path) return store_.get();
    store_->close();  // the server or the user changed; errors of the close do not matter
    setAsideShared(shared);
    // A failed open leaves the store closed, so the next operation comes past the check above and
    // tries again.
    try {
        store_->open(path);
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("open"), QString::fromUtf8(error.what()));
        return nullptr;
    }
    diagLog(QLatin1String(kLogTag), QStringLiteral("opened ") + QFileInfo(path).fileName());
    return store_.get();
}

template <class T>
QCoro::Task<T> ChatCache::withStore(QString operation, std::function<T(ChatCacheStore&)> job,
                                    T neutral) {
    // Taken before the job is queued: if user 42 starts a write and user 43 signs in while it
    // waits, the write still goes to the file of user 42.
    const QString path = databasePath();
    if (path.isEmpty()) co_return neutral;  // nobody's messages are kept
    const QString shared =
        QDir::toNativeSeparators(QDir(folder()).filePath(sharedDbName(settings_.host())));
    DatabaseWorker& worker = *worker_;
    // Lambdas stay out of co_await expressions: GCC 12 destroys such a closure twice.
    std::function<T()> work = [this, path, shared, operation, job = std::move(job),
                               neutral]() -> T {
        ChatCacheStore* store = storeFor(path, shared);
        if (!store) return neutral;
        try {
            return job(*store);
        } catch (const SqliteError& error) {
            printFailure(operation, error.message());
            // Only corruption costs the file. After other errors the store stays open for the next
            // operation. In both cases the failed job is not repeated and its caller gets the
            // neutral value.
            if (error.isCorruption()) {
                // Damaged under our feet: the next operation starts a new file.
                store->close();
                // setAside() can throw, and the catch blocks beside this one do not cover an
                // exception raised inside a handler, so it needs its own try.
                try {
                    ChatCacheStore::setAside(path);
                    diagLog(QLatin1String(kLogTag),
                            QStringLiteral("set aside damaged ") + QFileInfo(path).fileName());
                } catch (const std::exception& e) {
                    printFailure(operation, QString::fromUtf8(e.what()));
                }
            }
        } catch (const std::exception& error) {
            printFailure(operation, QString::fromUtf8(error.what()));
        }
        return neutral;
    };
    co_return co_await worker.run<T>(std::move(work));
}

QCoro::Task<bool> ChatCache::withStore(QString operation,
                                       std::function<void(ChatCacheStore&)> job) {
    // Gives a job without a result a success flag: true means it ran to its end, while false
    // stands for nobody signed in, a failed open and a failed job alike.
    std::function<bool(ChatCacheStore&)> reported = [job = std::move(job)](ChatCacheStore& store) {
        job(store);
        return true;
    };
    co_return co_await withStore<bool>(std::move(operation), std::move(reported), false);
}

QCoro::Task<void> ChatCache::upsert(MessageModel message) {
    if (message.id <= 0) co_return;
    // The message is captured by value because the job runs later on another thread.
    Job job = [message](ChatCacheStore& store) { store.upsert(message); };
    co_await withStore(QStringLiteral("upsert"), std::move(job));
}

QCoro::Task<void> ChatCache::upsertAll(QList<MessageModel> messages) {
    // Filtered on the calling thread, before withStore(), so that a batch of nothing but
    // optimistic messages does not reach the worker.
    messages.removeIf([](const MessageModel& m) { return m.id <= 0; });
    if (messages.isEmpty()) co_return;
    Job job = [messages = std::move(messages)](ChatCacheStore& store) {
        store.upsertAll(messages);
    };
    co_await withStore(QStringLiteral("upsertAll"), std::move(job));
}

QCoro::Task<void> ChatCache::markDeleted(qint64 messageId) {
    Job job = [messageId](ChatCacheStore& store) { store.markDeleted(messageId); };
    co_await withStore(QStringLiteral("markDeleted"), std::move(job));
}

QCoro::Task<void> ChatCache::markRevoked(qint64 messageId) {
    // Read at the time of the call, so that waiting behind other jobs does not shift the recall
    // time.
    const qint64 now = time_format::toEpochMs(time_format::nowUtc());
    Job job = [messageId, now](ChatCacheStore& store) { store.markRevoked(messageId, now); };
    co_await withStore(QStringLiteral("markRevoked"), std::move(job));
}

QCoro::Task<qint64> ChatCache::getClearMark(qint64 conversationId) {
    std::function<qint64(ChatCacheStore&)> job = [conversationId](ChatCacheStore& store) {
        return store.clearMark(conversationId);
    };
    // The neutral 0 equals the answer for a conversation without a mark, so a caller cannot tell a
    // failed read from a missing mark.
    co_return co_await withStore<qint64>(QStringLiteral("getClearMark"), std::move(job), 0);
}

QCoro::Task<qint64> ChatCache::getSyncMark(qint64 conversationId) {
    std::function<qint64(ChatCacheStore&)> job = [conversationId](ChatCacheStore& store) {
        return store.syncMark(conversationId);
    };
    co_return co_await withStore<qint64>(QStringLiteral("getSyncMark"), std::move(job), 0);
}

QCoro::Task<void> ChatCache::setSyncMark(qint64 conversationId, qint64 upToId) {
    Job job = [conversationId, upToId](ChatCacheStore& store) {
        store.storeSyncMark(conversationId, upToId);
    };
    co_await withStore(QStringLiteral("setSyncMark"), std::move(job));
}

QCoro::Task<qint64> ChatCache::countForConversation(qint64 conversationId) {
    std::function<qint64(ChatCacheStore&)> job = [conversationId](ChatCacheStore& store) {
        return store.countForConversation(conversationId);
    };
    co_return co_await withStore<qint64>(QStringLiteral("countForConversation"), std::move(job), 0);
}

QCoro::Task<QList<MessageModel>> ChatCache::queryByConversation(qint64 conversationId) {
    std::function<QList<MessageModel>(ChatCacheStore&)> job =
        [conversationId](ChatCacheStore& store) {
            return store.queryByConversation(conversationId);
        };
    // A failed read gives an empty list, the same as a conversation with nothing cached.
    co_return co_await withStore<QList<MessageModel>>(QStringLiteral("queryByConversation"),
                                                      std::move(job), {});
}

QCoro::Task<void> ChatCache::clearUpTo(qint64 conversationId, qint64 upToId) {
    // The cache may be destroyed while the coroutine waits for the worker, so this guard is tested
    // before the signal is emitted.
    QPointer<ChatCache> self(this);
    Job job = [conversationId, upToId](ChatCacheStore& store) {
        store.clearUpTo(conversationId, upToId);
    };
    const bool stored = co_await withStore(QStringLiteral("clearUpTo"), std::move(job));
    // Without a stored clear there is no signal; listeners would otherwise drop messages that the
    // next read brings back.
    if (!stored || !self) co_return;
    emit self->conversationCleared(conversationId);
    diagLog(QLatin1String(kLogTag),
            QStringLiteral("cleared conv=%1 below=%2").arg(conversationId).arg(upToId));
}

}  // namespace app
