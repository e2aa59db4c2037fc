#pragma once

#include <QString>
#include <stdexcept>

namespace app {

// A failed SQLite call: its (extended) result code and SQLite's message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString& message);

    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }
    // The file is damaged or not a database at all; it cannot be repaired by retrying.
    bool isCorruption() const;
    // The file exists but this process cannot open it for writing (a folder in its place, a
    // read-only file). Locks held by others are not this: they pass.
    bool isUnusableFile() const;
    QString message() const { return QString::fromUtf8(what()); }

private:
    int code_;
};

}  // namespace app
