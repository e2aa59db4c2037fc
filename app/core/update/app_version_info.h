#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace app {

// The server's latest package for this platform, from "/app/version/latest".
struct AppVersionInfo {
    QString versionName;
    int versionCode = 0;  // build number of the package
    QString downloadUrl;
    qint64 fileSize = 0;  // bytes
    QString releaseNotes;
    bool forceUpdate = false;  // the update cannot be postponed

    // None when a member has the wrong type; absent members take their defaults.
    static std::optional<AppVersionInfo> fromJson(const QJsonObject& data);

    // "1.5 KB", "1.0 MB", "1.00 GB"; empty below one byte.
    QString sizeText() const;

    bool operator==(const AppVersionInfo&) const = default;
};

}  // namespace app
