#pragma once

#include <QFile>
#include <QString>

namespace app {

// Writes one file of an installation straight through to the system, without a buffer, so that a
// failure (a full disk too) shows at the write that met it and nothing is left to fail at close.
class StagedFileWriter {
public:
    explicit StagedFileWriter(const QString& path) : file_(path) {}

    // Creates or truncates the file.
    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Closes the file; false when not everything written reached it.
    bool finish();

    QFile& file() { return file_; }
    // "Cannot create file <path>: <reason>" or "Cannot write <path>: <reason>".
    const QString& error() const { return error_; }
    // The system's error code where it is the Windows one (see PermissionError), else 0.
    int osCode() const { return osCode_; }
    bool diskFull() const { return diskFull_; }

private:
    bool fail(const QString& what);

    QFile file_;
    QString error_;
    int osCode_ = 0;
    bool diskFull_ = false;
};

}  // namespace app
