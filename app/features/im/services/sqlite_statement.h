#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "features/im/services/sqlite_library.h"

namespace app {

// One prepared statement. Values are always bound as parameters (1-based, like "?" in the SQL),
// never written into the SQL text. Throws SqliteError on failure. Used by one thread only.
class SqliteStatement {
public:
    SqliteStatement(const sqlite::Api& api, sqlite::Connection* db, sqlite::Statement* stmt);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, const std::optional<qint64>& value);

    // True while a row is available; false once the statement is done.
    bool step();
    // Steps to the end, for statements without rows.
    void run();
    // Ready to run again; bindings are cleared.
    void reset();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;

private:
    void check(int rc) const;

    const sqlite::Api& api_;
    sqlite::Connection* db_;
    sqlite::Statement* stmt_;
};

}  // namespace app
