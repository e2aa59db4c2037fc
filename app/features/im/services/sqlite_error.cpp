/*
 * Builds and classifies SQLite failures: the constructor appends the code to the text, and both
 * tests compare the primary code, so extended code 267 (11 + 256) counts as corruption.
 */
#include "features/im/services/sqlite_error.h"

#include "features/im/services/sqlite_library.h"

namespace app {

SqliteError::SqliteError(int code, const QString& message)
    : std::runtime_error(
          (message + QStringLiteral(" (code ") + QString::number(code) + u')').toStdString()),
      code_(code) {}

bool SqliteError::isCorruption() const {
    return primaryCode() == sqlite::kCorrupt || primaryCode() == sqlite::kNotADatabase;
}

bool SqliteError::isUnusableFile() const {
    return primaryCode() == sqlite::kCantOpen || primaryCode() == sqlite::kReadOnly ||
           primaryCode() == sqlite::kPerm;
}

}  // namespace app
