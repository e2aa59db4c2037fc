#include "core/utils/diag_log.h"

#include <QDebug>
#include <QDir>

#include "core/utils/log_scrubber.h"
#include "engine/storage/private_files.h"

namespace app {

void diagLog(const QString& tag, const QString& message) {
    DiagLog::instance().write(tag, message);
}

QString DiagLog::defaultFilePath() {
    const QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty()) return {};
    return QDir(appData).filePath(
        QStringLiteral("%1/%2").arg(QLatin1String(kFolderName), QLatin1String(kFileName)));
}

DiagLog& DiagLog::instance() {
    // Never destroyed, so a line logged while the process tears down still has somewhere to go;
    // every line is flushed as it is written, so nothing waits on a destructor.
    static DiagLog* log = new DiagLog(defaultFilePath());
    return *log;
}

QString DiagLog::formatLine(const QDateTime& at, const QString& tag, const QString& message) {
    const QDate d = at.date();
    const QTime t = at.time();
    // The year is written as a plain number, unpadded.
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7 %8 %9")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'))
        .arg(tag, message);
}

DiagLog::DiagLog(QString filePath, qint64 maxFileBytes)
    : filePath_(std::move(filePath)), maxFileBytes_(maxFileBytes) {}

DiagLog::~DiagLog() = default;

void DiagLog::write(const QString& tag, const QString& message) {
    write(QDateTime::currentDateTime(), tag, message);
}

void DiagLog::write(const QDateTime& at, const QString& tag, const QString& message) {
    const QString line = formatLine(at, scrubSecrets(tag), scrubSecrets(message));
    QMutexLocker lock(&mutex_);
    if (consoleEcho_) qDebug().noquote() << QStringLiteral("[DIAG] ") + line;
    if (filePath_.isEmpty()) return;

    const QByteArray bytes = line.toUtf8() + '\n';
    if (!ensureOpen()) return;
    if (size_ > 0 && size_ + bytes.size() > maxFileBytes_) {
        rotate();
        if (!ensureOpen()) return;
    }
    const qint64 written = file_.write(bytes);
    if (written > 0) size_ += written;
    file_.flush();
}

bool DiagLog::ensureOpen() {
    if (file_.isOpen()) return true;
    // Opening does not create the folder: while it is missing every line is dropped.
    file_.setFileName(filePath_);
    if (!engine::private_files::open(file_, QIODevice::WriteOnly | QIODevice::Append)) return false;
    size_ = file_.size();
    return true;
}

void DiagLog::rotate() {
    file_.close();
    const QString older = rotatedFilePath();
    QFile::remove(older);
    if (!QFile::rename(filePath_, older)) {
        // Could not move it aside: start the file over rather than let it grow.
        QFile::remove(filePath_);
    }
    size_ = 0;
}

}  // namespace app
