#include "engine/storage/preference_file.h"

#include "engine/storage/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace engine {

namespace {

// Settings are a few kilobytes; anything far bigger is not a file this program wrote.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

const QString kVersionField = QStringLiteral("version");
const QString kValuesField = QStringLiteral("values");

QString describe(const QString& reason) {
    return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

bool isStorable(const QJsonValue& value) {
    return value.isString() || value.isBool() || value.isDouble();
}

// Explains what is wrong with the document, or returns an empty string and fills |values|.
QString parseDocument(const QByteArray& bytes, QJsonObject& values) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
    }
    if (!document.isObject()) return QStringLiteral("the top level is not an object");
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(kVersionField);
    if (!version.isDouble() || version.toDouble() < PreferenceFile::kFormatVersion) {
        return QStringLiteral("missing or unknown format version");
    }
    if (version.toDouble() > PreferenceFile::kFormatVersion) {
        // Written by a newer build: keep what this build understands rather than discarding everything.
        qWarning("Preferences file has format version %g, newer than %d; reading it as best it can",
                 version.toDouble(), PreferenceFile::kFormatVersion);
    }
    const QJsonValue stored = root.value(kValuesField);
    if (!stored.isObject()) return QStringLiteral("\"values\" is not an object");

    const QJsonObject storedValues = stored.toObject();
    int dropped = 0;
    for (auto it = storedValues.begin(); it != storedValues.end(); ++it) {
        if (isStorable(it.value())) {
            values.insert(it.key(), it.value());
        } else {
            ++dropped;
        }
    }
    if (dropped > 0) qWarning("Preferences file: ignored %d value(s) of an unsupported type", dropped);
    return {};
}

void moveAside(const QString& path, const QString& problem) {
    const QString target = PreferenceFile::corruptPath(path);
    QFile::remove(target);
    if (QFile::rename(path, target)) {
        qWarning("Preferences file %s is unusable (%s); moved it to %s and starting with defaults",
                 qUtf8Printable(path), qUtf8Printable(problem), qUtf8Printable(target));
    } else {
        qWarning("Preferences file %s is unusable (%s) and could not be moved aside; starting with defaults",
                 qUtf8Printable(path), qUtf8Printable(problem));
    }
}

// Makes the rename inside |directory| survive a power cut, not just the file's data.
void syncDirectory(const QString& directory) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(directory);
#endif
}

}  // namespace

QString PreferenceFile::corruptPath(const QString& path) { return path + QStringLiteral(".corrupt"); }

PreferenceFile::LoadResult PreferenceFile::load(const QString& path) {
    LoadResult result;
    const QFileInfo info(path);
    // The folder may not exist on first start; creating it now saves the first write a step.
    private_files::makeFolder(info.absolutePath(), private_files::LinkAtFolder::followed);
    if (!info.exists()) return result;

    QFile file(path);
    QByteArray bytes;
    QString readError;
    if (info.size() > kMaxFileBytes) {
        result.problem = QStringLiteral("file is too large (%1 bytes)").arg(info.size());
    } else if (!file.open(QIODevice::ReadOnly)) {
        readError = describe(file.errorString());
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) readError = describe(file.errorString());
        file.close();
    }
    if (!readError.isEmpty()) {
        // A read error says nothing about the contents: keep the file for the next start.
        result.unread = true;
        result.problem = QStringLiteral("cannot read it: %1").arg(readError);
        qWarning("Preferences file %s cannot be read (%s); left as it is, starting with defaults",
                 qUtf8Printable(path), qUtf8Printable(readError));
        return result;
    }
    if (result.problem.isEmpty()) result.problem = parseDocument(bytes, result.values);
    if (!result.problem.isEmpty()) {
        result.values = {};
        moveAside(path, result.problem);
    }
    return result;
}

QString PreferenceFile::save(const QString& path, const QJsonObject& values) {
    const QString directory = QFileInfo(path).absolutePath();
    if (!private_files::makeFolder(directory, private_files::LinkAtFolder::followed))
        return QStringLiteral("cannot create the folder %1").arg(directory);

    QJsonObject root;
    root.insert(kVersionField, kFormatVersion);
    root.insert(kValuesField, values);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // QSaveFile writes a temporary file beside the target, syncs it and renames it over the target,
    // so a crash at any point leaves either the old or the new file, never a mix.
    QSaveFile file(path);
    if (!private_files::open(file)) return describe(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = describe(file.errorString());
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return describe(file.errorString());
    syncDirectory(directory);
    return {};
}

}  // namespace engine
