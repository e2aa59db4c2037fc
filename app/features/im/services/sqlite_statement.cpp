/*
 * Wraps one prepared statement: values are bound, step() moves through the rows, and the column
 * readers read the current row. Failed binds and steps become SqliteError, with code and text
 * taken from the connection. The statement is finalized by the destructor, so the connection and
 * the function table must still be usable then.
 */
#include "features/im/services/sqlite_statement.h"

#include "features/im/services/sqlite_error.h"

namespace app {

SqliteStatement::SqliteStatement(const sqlite::Api& api, sqlite::Connection* db,
                                 sqlite::Statement* stmt)
    : api_(api), db_(db), stmt_(stmt) {}

SqliteStatement::~SqliteStatement() {
    api_.finalize(stmt_);
}

void SqliteStatement::check(int rc) const {
    if (rc != sqlite::kOk)
        throw SqliteError(api_.extended_errcode(db_), QString::fromUtf8(api_.errmsg(db_)));
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    check(api_.bind_int64(stmt_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
    // A null QString gives empty UTF-8 and is stored as empty text, not as NULL; bindNull() is for
    // NULL.
    const QByteArray utf8 = value.toUtf8();
    check(api_.bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                         sqlite::kTransient));
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    check(api_.bind_null(stmt_, index));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<qint64>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

bool SqliteStatement::step() {
    const int rc = api_.step(stmt_);
    if (rc == sqlite::kRow) return true;
    if (rc == sqlite::kDone) return false;
    // Code and text are copied before the reset, since a later call on the connection may replace
    // them.
    const SqliteError error(api_.extended_errcode(db_), QString::fromUtf8(api_.errmsg(db_)));
    api_.reset(stmt_);
    throw error;
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    api_.reset(stmt_);
    api_.clear_bindings(stmt_);
}

bool SqliteStatement::isNull(int column) const {
    return api_.column_type(stmt_, column) == sqlite::kTypeNull;
}

qint64 SqliteStatement::int64(int column) const {
    return api_.column_int64(stmt_, column);
}

QString SqliteStatement::text(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length. NULL gives a null QString.
    const auto* data = reinterpret_cast<const char*>(api_.column_text(stmt_, column));
    return data ? QString::fromUtf8(data, api_.column_bytes(stmt_, column)) : QString();
}

QByteArray SqliteStatement::bytes(int column) const {
    const auto* data = reinterpret_cast<const char*>(api_.column_text(stmt_, column));
    return data ? QByteArray(data, api_.column_bytes(stmt_, column)) : QByteArray();
}

}  // namespace app
