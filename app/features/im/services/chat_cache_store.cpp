/*
 * Keeps messages and per-conversation marks in one SQLite file, using cached statements whose
 * column positions come from a single enum. Opening narrows the file's permissions, turns on
 * write-ahead logging, migrates the schema and restores clear marks, and on the way a damaged file
 * is moved off and replaced once. The upsert statement itself guards against stale pages, so
 * deleted or recalled messages do not come back through it. Clear marks are written both to the
 * database and to a small JSON file beside it, which lets them outlive a replaced database.
 */
#include "features/im/services/chat_cache_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include "engine/storage/private_files.h"
#include "core/utils/time_format.h"
#include "features/im/services/sqlite_database.h"
#include "features/im/services/sqlite_error.h"

namespace app {

namespace {

// An INTEGER PRIMARY KEY is SQLite's own row id, so looking up, ordering and resolving conflicts
// by id need no further index. The column revoked_at is the one that may be NULL, which means the
// message was not recalled.
const QString kCreateMessages = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS messages ("
    "id INTEGER PRIMARY KEY, "
    "conversation_id INTEGER NOT NULL, "
    "sender_id INTEGER NOT NULL DEFAULT 0, "
    "sender_name TEXT NOT NULL DEFAULT '', "
    "sender_avatar TEXT NOT NULL DEFAULT '', "
    "type INTEGER NOT NULL DEFAULT 1, "
    "content TEXT NOT NULL DEFAULT '', "
    "file_url TEXT NOT NULL DEFAULT '', "
    "file_name TEXT NOT NULL DEFAULT '', "
    "file_size INTEGER NOT NULL DEFAULT 0, "
    "thumbnail_url TEXT NOT NULL DEFAULT '', "
    "reply_to_id INTEGER NOT NULL DEFAULT 0, "
    "reply_sender_name TEXT NOT NULL DEFAULT '', "
    "reply_content TEXT NOT NULL DEFAULT '', "
    "reply_msg_type INTEGER NOT NULL DEFAULT 0, "
    "at_users TEXT NOT NULL DEFAULT '[]', "
    "revoked_at INTEGER, "
    "created_at INTEGER NOT NULL)");
// SQLite index entries end with the row id, here the message id, so this index serves both the
// conversation filter and the id order of a page.
const QString kCreateIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_conv ON messages (conversation_id)");
// The mark is inclusive in spite of the column's name: with a mark of 100, kClear deletes id 100
// and the reads start at 101.
const QString kCreateMarks = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS clear_marks (conversation_id INTEGER PRIMARY KEY, cleared_below_id "
    "INTEGER NOT NULL)");

// Columns in table order; rows are read and written by these positions.
const QString kColumns = QStringLiteral(
    "id, conversation_id, sender_id, sender_name, sender_avatar, type, content, file_url, "
    "file_name, file_size, thumbnail_url, reply_to_id, reply_sender_name, reply_content, "
    "reply_msg_type, at_users, revoked_at, created_at");
// Counted from 0, as result columns are read; binding adds 1 because SQL parameters count from 1.
// The order has to match kColumns, and kColumnCount has to stay last, since its value, 18, is the
// number of placeholders in kUpsert.
enum Column {
    kId,
    kConversationId,
    kSenderId,
    kSenderName,
    kSenderAvatar,
    kType,
    kContent,
    kFileUrl,
    kFileName,
    kFileSize,
    kThumbnailUrl,
    kReplyToId,
    kReplySenderName,
    kReplyContent,
    kReplyMsgType,
    kAtUsers,
    kRevokedAt,
    kCreatedAt,
    kColumnCount,
};

// Messages deleted here or on the server, so that a page fetched before the deletion cannot put
// them back.
const QString kCreateDeleted =
    QStringLiteral("CREATE TABLE IF NOT EXISTS deleted_messages (id INTEGER PRIMARY KEY)");
// How far a conversation's history is held without a gap: messages that arrive over the socket
// land above it and do not move it.
const QString kCreateSyncMarks = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS sync_marks (conversation_id INTEGER PRIMARY KEY, synced_up_to_id "
    "INTEGER NOT NULL)");
const QString kSyncMark =
    QStringLiteral("SELECT synced_up_to_id FROM sync_marks WHERE conversation_id = ?");
const QString kStoreSyncMark = QStringLiteral(
    "INSERT OR REPLACE INTO sync_marks (conversation_id, synced_up_to_id) VALUES (?, ?)");

// Every column but the id from the new row, except that a recall time, once known, stays: a page
// fetched before the recall must not undo it.
QString upsertAssignments() {
    // Runs while the constants of this file are being initialized, which happens from top to
    // bottom, so kColumns has to stand above kUpsert.
    QStringList sets;
    for (const QString& column : kColumns.split(QStringLiteral(", "))) {
        if (column == QLatin1String("id")) continue;
        // If 500 is stored and NULL arrives, 500 stays; if NULL is stored and 500 arrives, 500 is
        // taken; if both are set, the stored time wins. Other columns become, for example,
        // "content = excluded.content".
        sets << (column == QLatin1String("revoked_at")
                     ? QStringLiteral("revoked_at = COALESCE(messages.revoked_at, excluded.revoked_at)")
                     : column + QStringLiteral(" = excluded.") + column);
    }
    return sets.join(QStringLiteral(", "));
}

// A count of 3 gives "?1, ?2, ?3". The numbers let kUpsert use ?1 a second time in its test for
// deleted messages without binding the id twice.
QString numberedPlaceholders(int count) {
    QStringList marks;
    for (int i = 1; i <= count; ++i) marks << QStringLiteral("?%1").arg(i);
    return marks.join(QStringLiteral(", "));
}

// ?1 is the id. A deleted message is not written again.
const QString kUpsert = QStringLiteral("INSERT INTO messages (") + kColumns +
                        QStringLiteral(") SELECT ") + numberedPlaceholders(kColumnCount) +
                        QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM deleted_messages WHERE id = ?1)"
                                       " ON CONFLICT(id) DO UPDATE SET ") +
                        upsertAssignments();
// Sorted downwards so that the limit keeps the newest rows; queryByConversation() turns them round
// afterwards.
const QString kPage =
    QStringLiteral("SELECT ") + kColumns +
    QStringLiteral(" FROM messages WHERE conversation_id = ? ORDER BY id DESC LIMIT ?");
// The mark is tested on reading as well, since the upsert does not look at it: an old page stored
// after a clear puts rows back into the table, and this condition keeps them hidden.
const QString kPageAboveMark =
    QStringLiteral("SELECT ") + kColumns +
    QStringLiteral(" FROM messages WHERE conversation_id = ? AND id > ? ORDER BY id DESC LIMIT ?");

const QString kCount =
    QStringLiteral("SELECT COUNT(*) AS c FROM messages WHERE conversation_id = ?");
const QString kCountAboveMark =
    QStringLiteral("SELECT COUNT(*) AS c FROM messages WHERE conversation_id = ? AND id > ?");
const QString kMark =
    QStringLiteral("SELECT cleared_below_id FROM clear_marks WHERE conversation_id = ?");
const QString kAnyMark = QStringLiteral("SELECT 1 FROM clear_marks LIMIT 1");
const QString kDelete = QStringLiteral("DELETE FROM messages WHERE id = ?");
const QString kRememberDeleted =
    QStringLiteral("INSERT OR IGNORE INTO deleted_messages (id) VALUES (?)");
const QString kRevoke = QStringLiteral("UPDATE messages SET revoked_at = ? WHERE id = ?");
const QString kClear = QStringLiteral("DELETE FROM messages WHERE conversation_id = ? AND id <= ?");
const QString kStoreMark = QStringLiteral(
    "INSERT OR REPLACE INTO clear_marks (conversation_id, cleared_below_id) VALUES (?, ?)");

// Files of a write-ahead-logged database besides the main one.
const QStringList kCompanionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};

// The messages are the user's alone. SQLite gives its log files the mode of the database file,
// so a file made 0600 before the first open keeps its companions 0600 too.
void narrowFile(const QString& path) {
    // A link in the place of the file is removed instead of followed, so that the database is
    // created here and not at the link's target.
    if (QFileInfo(path).isSymLink()) QFile::remove(path);
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // NewOnly makes the creation fail if a file has appeared since the check above. The empty
        // file left behind is a valid new database to SQLite.
        if (!engine::private_files::open(file, QIODevice::WriteOnly | QIODevice::NewOnly))
            throw SqliteError(sqlite::kError, QStringLiteral("cannot create ") + path);
        return;
    }
    if (!engine::private_files::narrow(path))
        throw SqliteError(sqlite::kError, QStringLiteral("cannot narrow ") + path);
    // The companions may not exist, so their results are ignored, unlike that of the main file.
    for (const QString& suffix : kCompanionSuffixes) engine::private_files::narrow(path + suffix);
}

// The ids 7 and 12 give [7,12]; an empty list gives [], the same text as the column's default.
QString encodeIds(const QList<qint64>& ids) {
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) text += u',';
        text += QString::number(ids[i]);
    }
    return text + u']';
}

// A JSON array of numbers; anything else gives an empty list.
QList<qint64> decodeIds(const QByteArray& text) {
    if (text.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isArray()) return {};
    QList<qint64> ids;
    for (const QJsonValue& v : doc.array()) {
        // One entry that is not a number discards the whole list: [1,"x"] gives an empty list, not
        // one holding 1.
        if (!v.isDouble()) return {};
        ids.append(static_cast<qint64>(v.toDouble()));
    }
    return ids;
}

qint64 intOr(const SqliteStatement& row, int column, qint64 fallback) {
    return row.isNull(column) ? fallback : row.int64(column);
}

}  // namespace

ChatCacheStore::ChatCacheStore(const SqliteLibrary& library)
    : db_(std::make_unique<SqliteDatabase>(library)) {}

ChatCacheStore::~ChatCacheStore() = default;

bool ChatCacheStore::isOpen() const {
    return db_->isOpen();
}

// After a failure the store is closed and path_ is empty; path_ is set only once the file is open,
// migrated and has its marks. The caller can therefore simply try again with the same or another
// path.
void ChatCacheStore::open(const QString& path) {
    close();
    // A data folder the user moved elsewhere and linked back stays usable: it is its target that
    // has to be the user's own.
    engine::private_files::ensureFolder(QFileInfo(path).absolutePath(),
                                        engine::private_files::LinkAtFolder::followed);
    try {
        try {
            openOnce(path);
        } catch (const SqliteError& error) {
            // An unusable file counts only if something exists at the path, as otherwise there is
            // nothing to move away. Other errors are passed on, so that a passing problem does not
            // cost the user the cache.
            const bool replaceable =
                error.isCorruption() || (error.isUnusableFile() && QFileInfo::exists(path));
            if (!replaceable) throw;
            // The connection has to let go of the file before it is renamed. An error from the
            // second openOnce() goes to the outer handler, so one call replaces the file at most
            // once.
            db_->close();
            setAside(path);  // throws when even that is impossible (a folder we cannot write)
            openOnce(path);
        }
        // What the user cleared stays cleared in a new file, also one that replaces a file set
        // aside while it was in use.
        restoreKeptMarks(path);
    } catch (...) {
        close();
        throw;
    }
    path_ = path;
}

void ChatCacheStore::openOnce(const QString& path) {
    narrowFile(path);
    db_->open(path);
    // A cache is read while it is written; WAL lets both go on. NORMAL sync is safe in WAL mode
    // (a power cut may lose the last commits, never the file).
    db_->execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    db_->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    migrate();
}

void ChatCacheStore::close() {
    db_->close();
    path_.clear();
}

// SQLite keeps this number in the database header and starts it at 0, so 0 means a file without a
// schema.
int ChatCacheStore::userVersion() {
    return static_cast<int>(db_->queryInt(QStringLiteral("PRAGMA user_version")));
}

void ChatCacheStore::migrate() {
    const int version = userVersion();
    if (version == kSchemaVersion) return;
    // The tables and the version number are committed together. An upgrade that is cut short keeps
    // the old number and is run again in full at the next open.
    db_->transaction([&] {
        // Version 0 gets the message table, its index and the mark table, and version 1 only the
        // mark table. Both then go on to the statements below, which version 2 needs as well.
        if (version == 0) {
            db_->execute(kCreateMessages);
            db_->execute(kCreateIndex);
            createMarkTable();
        } else if (version == 1) {
            createMarkTable();  // version 1 had no clear marks
        }
        // Version 2 forgot deletions and knew no sync marks.
        db_->execute(kCreateDeleted);
        db_->execute(kCreateSyncMarks);
        // The version is a constant of this code, never outside input.
        db_->execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    });
}

void ChatCacheStore::createMarkTable() {
    db_->execute(kCreateMarks);
}

// The stamp counts whole seconds, so two calls within a second can give the same path; setAside()
// deals with that.
QString ChatCacheStore::setAsidePath(const QString& path) {
    return path + QStringLiteral(".corrupt-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void ChatCacheStore::setAside(const QString& path) {
    QString target = setAsidePath(path);
    // QFile::rename does not overwrite, so a free name is needed: if the plain one is taken, "-2"
    // is tried, then "-3" and so on.
    for (int n = 2; QFile::exists(target); ++n)
        target = setAsidePath(path) + u'-' + QString::number(n);
    // Deleting is acceptable for a cache that can be fetched again. If that fails too, the path
    // stays blocked for a new database, so the caller has to know.
    if (!QFile::rename(path, target) && !QFile::remove(path)) {
        throw SqliteError(sqlite::kError,
                          QStringLiteral("cannot set aside the damaged file ") + path);
    }
    // A log left beside the new file would be replayed into it.
    for (const QString& suffix : kCompanionSuffixes) {
        // The log takes the target's name plus its own suffix and so stays paired with the moved
        // database. If it cannot be moved it is deleted.
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, target + suffix)) {
            QFile::remove(path + suffix);
        }
    }
}

// Binds all the parameters of kUpsert on each call, including NULL for a message that was not
// recalled, so no value of the preceding message in a batch can carry over.
void ChatCacheStore::bindRow(SqliteStatement& s, const MessageModel& m) {
    s.bind(kId + 1, m.id)
        .bind(kConversationId + 1, m.conversationId)
        .bind(kSenderId + 1, m.senderId)
        .bind(kSenderName + 1, m.senderName)
        .bind(kSenderAvatar + 1, m.senderAvatar)
        .bind(kType + 1, qint64(m.type))
        .bind(kContent + 1, m.content)
        .bind(kFileUrl + 1, m.fileUrl)
        .bind(kFileName + 1, m.fileName)
        .bind(kFileSize + 1, m.fileSize)
        .bind(kThumbnailUrl + 1, m.thumbnailUrl)
        .bind(kReplyToId + 1, m.replyToId)
        .bind(kReplySenderName + 1, m.replySenderName)
        .bind(kReplyContent + 1, m.replyContent)
        .bind(kReplyMsgType + 1, qint64(m.replyMsgType))
        .bind(kAtUsers + 1, encodeIds(m.atUsers))
        .bind(kRevokedAt + 1, m.revokedAt
                                  ? std::optional<qint64>(time_format::toEpochMs(*m.revokedAt))
                                  : std::nullopt)
        .bind(kCreatedAt + 1, time_format::toEpochMs(m.createdAt));
}

// Expects a row selected with kColumns, because it reads by position.
MessageModel ChatCacheStore::fromRow(const SqliteStatement& row) {
    MessageModel m;
    m.id = intOr(row, kId, 0);
    m.conversationId = intOr(row, kConversationId, 0);
    m.senderId = intOr(row, kSenderId, 0);
    m.senderName = row.text(kSenderName);
    m.senderAvatar = row.text(kSenderAvatar);
    m.type = static_cast<int>(intOr(row, kType, message_type::kText));
    m.content = row.text(kContent);
    m.fileUrl = row.text(kFileUrl);
    m.fileName = row.text(kFileName);
    m.fileSize = intOr(row, kFileSize, 0);
    m.thumbnailUrl = row.text(kThumbnailUrl);
    m.replyToId = intOr(row, kReplyToId, 0);
    m.replySenderName = row.text(kReplySenderName);
    m.replyContent = row.text(kReplyContent);
    m.replyMsgType = static_cast<int>(intOr(row, kReplyMsgType, 0));
    m.atUsers = decodeIds(row.bytes(kAtUsers));
    // NULL leaves revokedAt unset, which is how a message that was not recalled is told apart; a
    // fallback of 0 would turn it into one recalled in 1970.
    if (!row.isNull(kRevokedAt)) m.revokedAt = time_format::fromEpochMs(row.int64(kRevokedAt));
    m.createdAt = time_format::fromEpochMs(intOr(row, kCreatedAt, 0));
    return m;
}

void ChatCacheStore::upsert(const MessageModel& message) {
    SqliteStatement& s = db_->cached(kUpsert);
    bindRow(s, message);
    s.run();
    s.reset();
}

void ChatCacheStore::upsertAll(const QList<MessageModel>& messages) {
    // One transaction means one commit for the batch in place of one per message, which is far
    // quicker in SQLite.
    db_->transaction([&] {
        SqliteStatement& s = db_->cached(kUpsert);
        for (const MessageModel& message : messages) {
            bindRow(s, message);
            s.run();
            s.reset();
        }
    });
}

void ChatCacheStore::markDeleted(qint64 messageId) {
    // Both steps belong together: a deletion stored without its remembered id would let the next
    // stale page write the message back.
    db_->transaction([&] {
        SqliteStatement& s = db_->cached(kDelete);
        s.bind(1, messageId).run();
        s.reset();
        // The id is remembered even if the delete found no row, since the message may still arrive
        // with a page that is already on its way.
        SqliteStatement& remember = db_->cached(kRememberDeleted);
        remember.bind(1, messageId).run();
        remember.reset();
    });
}

// A plain update: a message that is not cached is left alone and no row is made for it. Unlike the
// upsert, it replaces a recall time already stored.
void ChatCacheStore::markRevoked(qint64 messageId, qint64 revokedAtMs) {
    SqliteStatement& s = db_->cached(kRevoke);
    s.bind(1, revokedAtMs).bind(2, messageId).run();
    s.reset();
}

qint64 ChatCacheStore::clearMark(qint64 conversationId) {
    return markOf(kMark, conversationId);
}

// Shared by the clear and sync marks; the statement takes the conversation id as its one parameter
// and returns the mark in its first column. No row gives 0. The value is read before the reset,
// which ends the row.
qint64 ChatCacheStore::markOf(const QString& sql, qint64 conversationId) {
    SqliteStatement& s = db_->cached(sql);
    s.bind(1, conversationId);
    const qint64 mark = s.step() ? intOr(s, 0, 0) : 0;
    s.reset();
    return mark;
}

qint64 ChatCacheStore::countForConversation(qint64 conversationId) {
    qint64 mark = 0;
    try {
        mark = clearMark(conversationId);
    } catch (const SqliteError&) {
        mark = 0;  // a failed lookup counts as no mark
    }
    // The two statements differ in their number of parameters, so the choice here and the second
    // bind below have to use the same limit of 1.
    SqliteStatement& s = db_->cached(mark < 1 ? kCount : kCountAboveMark);
    s.bind(1, conversationId);
    if (mark >= 1) s.bind(2, mark);
    const qint64 count = s.step() ? intOr(s, 0, 0) : 0;
    s.reset();
    return count;
}

QList<MessageModel> ChatCacheStore::queryByConversation(qint64 conversationId) {
    qint64 mark = 0;
    try {
        mark = clearMark(conversationId);
    } catch (const SqliteError&) {
        mark = 0;
    }
    SqliteStatement& s = db_->cached(mark < 1 ? kPage : kPageAboveMark);
    // The limit is parameter 2 without a mark and parameter 3 with one, hence the running index.
    int index = 1;
    s.bind(index++, conversationId);
    if (mark >= 1) s.bind(index++, mark);
    s.bind(index, qint64(kPageSize));
    QList<MessageModel> newestFirst;
    newestFirst.reserve(kPageSize);
    try {
        while (s.step()) newestFirst.append(fromRow(s));
    } catch (...) {
        // The statement is cached and will be used again, so it has to be reset on the error path
        // too; otherwise the next caller would find it in the middle of this read.
        s.reset();
        throw;
    }
    s.reset();
    // Rows arrive as 9, 8, 7 and are returned as 7, 8, 9.
    return QList<MessageModel>(newestFirst.crbegin(), newestFirst.crend());
}

qint64 ChatCacheStore::syncMark(qint64 conversationId) {
    return markOf(kSyncMark, conversationId);
}

// The value is stored as given: a smaller mark replaces a larger one, so moving it only forwards
// is up to the caller.
void ChatCacheStore::storeSyncMark(qint64 conversationId, qint64 upToId) {
    SqliteStatement& s = db_->cached(kStoreSyncMark);
    s.bind(1, conversationId).bind(2, upToId).run();
    s.reset();
}

void ChatCacheStore::clearUpTo(qint64 conversationId, qint64 upToId) {
    // The deletion and the mark are committed together. Deleted rows without a mark would show
    // again as soon as an old page was fetched and stored.
    db_->transaction([&] {
        SqliteStatement& clear = db_->cached(kClear);
        clear.bind(1, conversationId).bind(2, upToId).run();
        clear.reset();
        SqliteStatement& mark = db_->cached(kStoreMark);
        mark.bind(1, conversationId).bind(2, upToId).run();
        mark.reset();
    });
    // Also apart from the database, so that a damaged file set aside does not take them along.
    QJsonObject marks = readKeptMarks(path_);
    // Replaces an earlier entry of this conversation, as the SQL does, and keeps those of the
    // others.
    marks.insert(QString::number(conversationId), static_cast<double>(upToId));
    // QSaveFile writes to a temporary file and swaps it in on commit(), so a failed write leaves
    // the previous marks whole. Failures are not reported, because the database already holds the
    // new mark.
    QSaveFile file(keptMarksPath(path_));
    if (engine::private_files::open(file)) {
        file.write(QJsonDocument(marks).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void ChatCacheStore::restoreKeptMarks(const QString& path) {
    SqliteStatement& any = db_->cached(kAnyMark);
    const bool hasMarks = any.step();
    any.reset();
    // A single mark in the database is enough to skip the JSON file: it is only a source for a
    // database without any, and must not overwrite what is stored there.
    if (hasMarks) return;
    const QJsonObject marks = readKeptMarks(path);
    if (marks.isEmpty()) return;
    db_->transaction([&] {
        for (auto it = marks.begin(); it != marks.end(); ++it) {
            SqliteStatement& mark = db_->cached(kStoreMark);
            // The key and the value need no check here, since readKeptMarks() passes on only
            // entries above 0.
            mark.bind(1, it.key().toLongLong())
                .bind(2, static_cast<qint64>(it.value().toDouble()))
                .run();
            mark.reset();
        }
    });
}

// The marks of chat.db are in chat.db.clear-marks. setAside() does not move this file, so it is
// still there when the replacement database is opened.
QString ChatCacheStore::keptMarksPath(const QString& path) {
    return path + QStringLiteral(".clear-marks");
}

QJsonObject ChatCacheStore::readKeptMarks(const QString& path) {
    QFile file(keptMarksPath(path));
    // A missing file is normal until the first clear and counts as no marks; text that is not a
    // JSON object does too.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    QJsonObject marks;
    const QJsonObject stored = doc.object();
    // Only well-formed entries: a conversation id and a message id, both above 0.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        bool ok = false;
        const qint64 conversation = it.key().toLongLong(&ok);
        // Key "12" with 340 is kept; key "x" or a value of 0 is dropped. A clear up to 0 is
        // therefore written to the file but not restored, which fits a mark that hides nothing.
        if (ok && conversation > 0 && it.value().isDouble() && it.value().toDouble() >= 1)
            marks.insert(it.key(), it.value());
    }
    return marks;
}

}  // namespace app
