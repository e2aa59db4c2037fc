#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "features/im/services/sqlite_library.h"
#include "features/im/services/sqlite_statement.h"

namespace app {

// One SQLite connection. Used by a single thread; every call throws SqliteError on failure.
class SqliteDatabase {
public:
    explicit SqliteDatabase(const SqliteLibrary& library);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (creating when missing) the file at |path|.
    void open(const QString& path);
    // Closes the connection; errors are ignored.
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // A new statement for one SQL statement.
    std::unique_ptr<SqliteStatement> prepare(const QString& sql);
    // A statement kept for the life of the connection, reset and ready to bind; for statements that
    // run often.
    SqliteStatement& cached(const QString& sql);
    // Runs one statement with no parameters, ignoring any rows.
    void execute(const QString& sql);
    // Runs one statement and answers the first column of its first row (0 without rows).
    qint64 queryInt(const QString& sql);

    // Runs |body| inside one transaction: committed when it returns, rolled back when it throws
    // (the exception then passes on).
    void transaction(const std::function<void()>& body);

private:
    const sqlite::Api& api_;
    sqlite::Connection* db_ = nullptr;
    QHash<QString, std::shared_ptr<SqliteStatement>> cache_;
};

}  // namespace app
