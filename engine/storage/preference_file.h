#pragma once

#include <QJsonObject>
#include <QString>

namespace engine {

// Blocking reads and writes of the preferences file; called on a worker thread only.
// Layout: {"version": 1, "values": {key: string | bool | number}}.
class PreferenceFile {
public:
    static constexpr int kFormatVersion = 1;

    struct LoadResult {
        QJsonObject values;
        QString problem;  // why an existing file was unusable; empty if fine
        // The file is there but could not be read: it was left in place, since its settings may be
        // intact, and it must not be replaced by a file holding none of them.
        bool unread = false;
    };

    // Missing file: empty values, no problem. Unreadable file: left in place, empty values, unread.
    // A file that was read and is corrupt: moved to corruptPath(), empty values.
    static LoadResult load(const QString& path);

    // Replaces the file atomically and durably. Returns the reason on failure, an empty string on success.
    static QString save(const QString& path, const QJsonObject& values);

    static QString corruptPath(const QString& path);
};

}  // namespace engine
