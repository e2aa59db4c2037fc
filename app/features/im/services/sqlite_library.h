#pragma once

#include <memory>

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <cstdint>

// The SQLite C interface as this code uses it. The library is opened by name at run time (never
// linked), so only the handful of functions below are resolved, into a table.
namespace app::sqlite {

struct Connection;  // sqlite3
struct Statement;   // sqlite3_stmt
using Destructor = void (*)(void*);

// Result codes and flags of the C interface.
inline constexpr int kOk = 0;
inline constexpr int kError = 1;
inline constexpr int kPerm = 3;
inline constexpr int kBusy = 5;
inline constexpr int kReadOnly = 8;
inline constexpr int kCorrupt = 11;
inline constexpr int kCantOpen = 14;
inline constexpr int kNotADatabase = 26;
inline constexpr int kRow = 100;
inline constexpr int kDone = 101;
inline constexpr int kOpenReadWrite = 0x00000002;
inline constexpr int kOpenCreate = 0x00000004;
inline constexpr int kOpenNoMutex = 0x00008000;  // one thread uses each connection
inline constexpr int kTypeInteger = 1;
inline constexpr int kTypeNull = 5;
// SQLITE_TRANSIENT: SQLite copies the bound bytes before the call returns.
inline const Destructor kTransient = reinterpret_cast<Destructor>(static_cast<std::intptr_t>(-1));

struct Api {
    int (*open_v2)(const char* path, Connection** db, int flags, const char* vfs);
    int (*close_v2)(Connection* db);
    int (*busy_timeout)(Connection* db, int ms);
    int (*extended_errcode)(Connection* db);
    const char* (*errmsg)(Connection* db);
    const char* (*errstr)(int code);
    int (*prepare_v2)(Connection* db, const char* sql, int bytes, Statement** stmt,
                      const char** tail);
    int (*step)(Statement* stmt);
    int (*reset)(Statement* stmt);
    int (*clear_bindings)(Statement* stmt);
    int (*finalize)(Statement* stmt);
    int (*bind_int64)(Statement* stmt, int index, std::int64_t value);
    int (*bind_text)(Statement* stmt, int index, const char* text, int bytes,
                     Destructor destructor);
    int (*bind_null)(Statement* stmt, int index);
    int (*column_count)(Statement* stmt);
    int (*column_type)(Statement* stmt, int column);
    std::int64_t (*column_int64)(Statement* stmt, int column);
    const unsigned char* (*column_text)(Statement* stmt, int column);
    int (*column_bytes)(Statement* stmt, int column);
    const char* (*libversion)();
};

}  // namespace app::sqlite

namespace app {

// The process's SQLite library, loaded on first use: "libsqlite3.so.0" on Linux; "sqlite3.dll",
// falling back to the system's "winsqlite3.dll", on Windows.
class SqliteLibrary {
public:
    static const QStringList& candidateNames();

    // Null when no candidate could be loaded or a function is missing (logged once).
    static const SqliteLibrary* instance();

    const sqlite::Api& api() const { return api_; }
    // The name the library was loaded under.
    const QString& loadedName() const { return loadedName_; }
    QString version() const;

private:
    SqliteLibrary() = default;
    bool load(const QString& name, QString* error);

    sqlite::Api api_{};
    QString loadedName_;
    // Held, not unloaded: the function table points into it.
    std::unique_ptr<QLibrary> library_;
};

}  // namespace app
