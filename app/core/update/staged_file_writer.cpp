/*
 * Wraps one unbuffered QFile so that opening, writing and closing each report plain success or
 * failure. Every failure goes through fail(), which keeps the details for the accessors.
 */
#include "core/update/staged_file_writer.h"

#include <QDir>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace app {

bool StagedFileWriter::open() {
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return true;
    return fail(QStringLiteral("Cannot create file "));
}

bool StagedFileWriter::write(const char* data, qint64 size) {
    // A partial write counts as a failure, just like -1.
    if (file_.write(data, size) == size) return true;
    return fail(QStringLiteral("Cannot write "));
}

bool StagedFileWriter::finish() {
    file_.close();
    if (file_.error() == QFileDevice::NoError) return true;
    return fail(QStringLiteral("Cannot write "));
}

// Returns false so that callers can pass it straight on. Outside Windows osCode_ stays 0, and an
// exhausted quota counts as a full disk.
bool StagedFileWriter::fail(const QString& what) {
    // Read before anything else can overwrite it.
#ifdef Q_OS_WIN
    const DWORD code = GetLastError();
    osCode_ = int(code);
    diskFull_ = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
#else
    diskFull_ = errno == ENOSPC || errno == EDQUOT;
#endif
    error_ = what + QDir::toNativeSeparators(file_.fileName()) + QStringLiteral(": ") +
             file_.errorString();
    return false;
}

}  // namespace app
