/*
 * Owns one SQLite connection and runs SQL on it, turning failures into SqliteError. Text becomes a
 * statement through prepare(); execute() and queryInt() use theirs once and drop it, while
 * cached() keeps it under its SQL text for reuse. open() must come first, and close() also
 * discards the cached statements, so references to them end there.
 */
#include "features/im/services/sqlite_database.h"

#include "features/im/services/sqlite_error.h"

namespace app {

namespace {
// How long a statement waits for a lock held by another connection to the same file.
constexpr int kBusyTimeoutMs = 2000;
}  // namespace

SqliteDatabase::SqliteDatabase(const SqliteLibrary& library) : api_(library.api()) {}

SqliteDatabase::~SqliteDatabase() {
    close();
}

void SqliteDatabase::open(const QString& path) {
    close();
    sqlite::Connection* db = nullptr;
    const int rc =
        api_.open_v2(path.toUtf8().constData(), &db,
                     sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenNoMutex, nullptr);
    // A failed open can still leave a handle, which holds the error details and must be closed, so
    // message and code are read before close_v2.
    if (rc != sqlite::kOk) {
        const QString message =
            db ? QString::fromUtf8(api_.errmsg(db)) : QString::fromUtf8(api_.errstr(rc));
        const int code = db ? api_.extended_errcode(db) : rc;
        if (db) api_.close_v2(db);
        throw SqliteError(code, message + QStringLiteral(": ") + path);
    }
    db_ = db;
    api_.busy_timeout(db_, kBusyTimeoutMs);
}

void SqliteDatabase::close() {
    cache_.clear();  // statements go before their connection
    if (db_) api_.close_v2(db_);
    db_ = nullptr;
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
    if (!db_) throw SqliteError(sqlite::kError, QStringLiteral("the database is not open"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite::Statement* stmt = nullptr;
    const int rc =
        api_.prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    // Blank or comment-only SQL prepares without an error but yields no statement; that counts as
    // a failure too.
    if (rc != sqlite::kOk || !stmt) {
        if (stmt) api_.finalize(stmt);
        throw SqliteError(api_.extended_errcode(db_), QString::fromUtf8(api_.errmsg(db_)));
    }
    return std::make_unique<SqliteStatement>(api_, db_, stmt);
}

// Requests for the same text share one statement, so asking again resets it and ends any reading
// of rows still in progress.
SqliteStatement& SqliteDatabase::cached(const QString& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.insert(sql, std::shared_ptr<SqliteStatement>(prepare(sql)));
    SqliteStatement& statement = **it;
    statement.reset();
    return statement;
}

void SqliteDatabase::execute(const QString& sql) {
    prepare(sql)->run();
}

qint64 SqliteDatabase::queryInt(const QString& sql) {
    const auto statement = prepare(sql);
    return statement->step() ? statement->int64(0) : 0;
}

void SqliteDatabase::transaction(const std::function<void()>& body) {
    // Takes the write lock at once, so waiting for another writer happens before body runs. It
    // stays outside the try because a failed BEGIN has nothing of its own to roll back.
    // Transactions cannot nest: an inner BEGIN fails.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            execute(QStringLiteral("ROLLBACK"));
        } catch (const SqliteError&) {
            // Nothing is left to undo when SQLite already rolled back on its own.
        }
        throw;
    }
}

}  // namespace app
