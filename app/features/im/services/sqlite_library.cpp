/*
 * Finds a SQLite library on the machine and fills the function table through which the rest of the
 * code calls it. The first call of instance() tries the candidate names in order, and load()
 * accepts a library only when every function in the table resolves. The outcome, a loaded object
 * or null, is kept for the whole run, so a failed search is not repeated.
 */
#include "features/im/services/sqlite_library.h"

#include <QDebug>
#include <QLibrary>
#include <memory>

namespace app {

namespace {

// Fn is deduced from the table slot, so the cast takes the slot's own signature; the compiler
// cannot check that it matches the real function.
template <class Fn>
bool resolve(QLibrary& library, const char* symbol, Fn& slot, QString* missing) {
    slot = reinterpret_cast<Fn>(library.resolve(symbol));
    if (!slot) *missing = QString::fromLatin1(symbol);
    return slot != nullptr;
}

}  // namespace

const QStringList& SqliteLibrary::candidateNames() {
#if defined(Q_OS_WIN)
    static const QStringList names{QStringLiteral("sqlite3.dll"), QStringLiteral("winsqlite3.dll")};
#elif defined(Q_OS_MACOS)
    static const QStringList names{QStringLiteral("libsqlite3.dylib")};
#else
    static const QStringList names{QStringLiteral("libsqlite3.so.0")};
#endif
    return names;
}

const SqliteLibrary* SqliteLibrary::instance() {
    // Thread-safe once-only initialisation; the library stays loaded for the whole run.
    static const SqliteLibrary* const loaded = []() -> const SqliteLibrary* {
        // Plain new because the constructor is private and std::make_unique could not reach it. On
        // success release() gives up ownership for good, so the object is never destroyed.
        auto library = std::unique_ptr<SqliteLibrary>(new SqliteLibrary());
        QStringList failures;
        for (const QString& name : candidateNames()) {
            QString error;
            if (library->load(name, &error)) return library.release();
            failures << name + QStringLiteral(": ") + error;
        }
        qWarning().noquote() << "[SqliteLibrary] not available:"
                             << failures.join(QStringLiteral("; "));
        return nullptr;
    }();
    return loaded;
}

bool SqliteLibrary::load(const QString& name, QString* error) {
    // Never unloaded: the function table points into it for the rest of the run.
    auto library = std::make_unique<QLibrary>(name);
    if (!library->load()) {
        *error = library->errorString();
        return false;
    }
    QString missing;
    sqlite::Api& a = api_;
    // The && chain stops at the first symbol that is not found, so |missing| names exactly that
    // one.
    const bool complete =
        resolve(*library, "sqlite3_open_v2", a.open_v2, &missing) &&
        resolve(*library, "sqlite3_close_v2", a.close_v2, &missing) &&
        resolve(*library, "sqlite3_busy_timeout", a.busy_timeout, &missing) &&
        resolve(*library, "sqlite3_extended_errcode", a.extended_errcode, &missing) &&
        resolve(*library, "sqlite3_errmsg", a.errmsg, &missing) &&
        resolve(*library, "sqlite3_errstr", a.errstr, &missing) &&
        resolve(*library, "sqlite3_prepare_v2", a.prepare_v2, &missing) &&
        resolve(*library, "sqlite3_step", a.step, &missing) &&
        resolve(*library, "sqlite3_reset", a.reset, &missing) &&
        resolve(*library, "sqlite3_clear_bindings", a.clear_bindings, &missing) &&
        resolve(*library, "sqlite3_finalize", a.finalize, &missing) &&
        resolve(*library, "sqlite3_bind_int64", a.bind_int64, &missing) &&
        resolve(*library, "sqlite3_bind_text", a.bind_text, &missing) &&
        resolve(*library, "sqlite3_bind_null", a.bind_null, &missing) &&
        resolve(*library, "sqlite3_column_count", a.column_count, &missing) &&
        resolve(*library, "sqlite3_column_type", a.column_type, &missing) &&
        resolve(*library, "sqlite3_column_int64", a.column_int64, &missing) &&
        resolve(*library, "sqlite3_column_text", a.column_text, &missing) &&
        resolve(*library, "sqlite3_column_bytes", a.column_bytes, &missing) &&
        resolve(*library, "sqlite3_libversion", a.libversion, &missing);
    if (!complete) {
        *error = QStringLiteral("missing ") + missing;
        // The table may be half filled with pointers into the library about to be unloaded.
        // Clearing it first lets the next candidate start from an empty table.
        api_ = {};
        library->unload();
        return false;
    }
    loadedName_ = name;
    library_ = std::move(library);
    return true;
}

QString SqliteLibrary::version() const {
    return QString::fromUtf8(api_.libversion());
}

}  // namespace app
