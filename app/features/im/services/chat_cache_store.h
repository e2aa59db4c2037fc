#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

#include "features/im/models/message_model.h"

namespace app {

class SqliteDatabase;
class SqliteLibrary;
class SqliteStatement;

// The message cache's database file, used synchronously by the one thread that owns it (see
// ChatCache). Tables: "messages" (one row per message, times in milliseconds since the epoch) and
// "clear_marks" (per conversation, the highest message id cleared; kept in a file beside the
// database as well), "deleted_messages" (ids never written again) and "sync_marks" (per
// conversation, how far its history is held without a gap). The schema version lives in
// PRAGMA user_version; upgrades run in one transaction. Every method throws SqliteError on failure.
class ChatCacheStore {
public:
    static constexpr int kSchemaVersion = 3;
    static constexpr int kPageSize = 50;

    explicit ChatCacheStore(const SqliteLibrary& library);
    ~ChatCacheStore();
    ChatCacheStore(const ChatCacheStore&) = delete;
    ChatCacheStore& operator=(const ChatCacheStore&) = delete;

    // Opens (or creates) the file and brings its schema to kSchemaVersion. A file that turns out to
    // be damaged, not a database, or impossible to open for writing is set aside (renamed) and a
    // new one created in its place.
    void open(const QString& path);
    void close();
    bool isOpen() const;
    const QString& path() const { return path_; }

    void upsert(const MessageModel& message);
    // All rows in one transaction; a failure rolls the whole batch back.
    void upsertAll(const QList<MessageModel>& messages);
    void markDeleted(qint64 messageId);
    void markRevoked(qint64 messageId, qint64 revokedAtMs);
    // 0 when the conversation has no mark.
    qint64 clearMark(qint64 conversationId);
    // The newest id up to which the conversation's history is held without a gap; 0 when unknown.
    qint64 syncMark(qint64 conversationId);
    void storeSyncMark(qint64 conversationId, qint64 upToId);
    qint64 countForConversation(qint64 conversationId);
    // The newest kPageSize messages above the clear mark, oldest first.
    QList<MessageModel> queryByConversation(qint64 conversationId);
    // Deletes the conversation's rows up to |upToId| and stores the mark, in one transaction.
    void clearUpTo(qint64 conversationId, qint64 upToId);

    int userVersion();

    // The name a damaged file is moved to: "<path>.corrupt-<UTC yyyyMMdd-HHmmss>".
    static QString setAsidePath(const QString& path);
    // Moves the file at |path| (with its log files) out of the way so that a new one can be
    // created.
    static void setAside(const QString& path);
    // The clear marks are kept in this file too, beside the database at |path|.
    static QString keptMarksPath(const QString& path);
    static QJsonObject readKeptMarks(const QString& path);

private:
    void openOnce(const QString& path);
    // Clear marks kept beside the file, into a file that holds none (a new one).
    void restoreKeptMarks(const QString& path);
    // The one integer |sql| selects for the conversation bound to its only parameter; 0 for none.
    qint64 markOf(const QString& sql, qint64 conversationId);
    void migrate();
    void createMarkTable();
    static void bindRow(SqliteStatement& statement, const MessageModel& message);
    static MessageModel fromRow(const SqliteStatement& row);

    std::unique_ptr<SqliteDatabase> db_;
    QString path_;
};

}  // namespace app
