#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>

namespace app {

// One time-stamped, tagged line ("2026-03-05 09:04:07.042 AUTH message") to the debug console as
// "[DIAG] <line>" and to the diagnostic log file. Secrets are scrubbed first. Never fails.
void diagLog(const QString& tag, const QString& message);

// The diagnostic log file: "diag_load.log" in "%APPDATA%/Tavrin". The folder is never created, so
// lines are dropped while it is missing. The file is kept open and flushed after every line; once
// it would pass kMaxFileBytes it is moved to "diag_load.log.1" (replacing an older one) and started
// anew.
class DiagLog {
public:
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr auto kFileName = "diag_load.log";
    static constexpr auto kRotatedSuffix = ".1";
    static constexpr auto kFolderName = "Tavrin";

    // Empty when "APPDATA" is unset or empty: lines then go to the console only.
    static QString defaultFilePath();
    // The process-wide log behind diagLog, on defaultFilePath().
    static DiagLog& instance();

    static QString formatLine(const QDateTime& at, const QString& tag, const QString& message);

    explicit DiagLog(QString filePath, qint64 maxFileBytes = kMaxFileBytes);
    ~DiagLog();
    DiagLog(const DiagLog&) = delete;
    DiagLog& operator=(const DiagLog&) = delete;

    void write(const QString& tag, const QString& message);
    void write(const QDateTime& at, const QString& tag, const QString& message);

    const QString& filePath() const { return filePath_; }
    QString rotatedFilePath() const { return filePath_ + QLatin1String(kRotatedSuffix); }
    // Whether lines go to the console as well (tests switch it off).
    void setConsoleEcho(bool on) { consoleEcho_ = on; }

private:
    bool ensureOpen();
    void rotate();

    QMutex mutex_;
    const QString filePath_;
    const qint64 maxFileBytes_;
    QFile file_;
    qint64 size_ = 0;
    bool consoleEcho_ = true;
};

}  // namespace app
