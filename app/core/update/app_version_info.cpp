/*
 * Turns the server's JSON description of a package into a typed value, and its byte count into
 * text for display. Parsing goes member by member through two readers that leave the default in
 * place for an absent or null member and report failure only for a wrong type. One such failure
 * discards the whole result, so callers never see a half-filled value.
 */
#include "core/update/app_version_info.h"

#include <cmath>
#include <limits>

namespace app {

namespace {

constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = 1024 * kKilobyte;
constexpr qint64 kGigabyte = 1024 * kMegabyte;

// Reads |key| into |out| when present; false when it holds another type.
bool readText(const QJsonObject& data, const char* key, QString& out) {
    const QJsonValue value = data.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

// Numbers are truncated toward zero and kept within |T|'s range.
template <typename T>
bool readNumber(const QJsonObject& data, const char* key, T& out) {
    const QJsonValue value = data.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isDouble()) return false;
    const double truncated = std::trunc(value.toDouble());
    constexpr double lowest = double(std::numeric_limits<T>::min());
    constexpr double highest = double(std::numeric_limits<T>::max());
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. For int, 3e9 becomes 2147483647 and -3.7 becomes -3.
    out = truncated <= lowest ? std::numeric_limits<T>::min()
          : truncated >= highest ? std::numeric_limits<T>::max()
                                 : T(truncated);
    return true;
}

}  // namespace

std::optional<AppVersionInfo> AppVersionInfo::fromJson(const QJsonObject& data) {
    AppVersionInfo info;
    QString platform;
    int force = 0;
    const bool valid = readText(data, "platform", platform) &&
                       readText(data, "version_name", info.versionName) &&
                       readNumber(data, "version_code", info.versionCode) &&
                       readText(data, "download_url", info.downloadUrl) &&
                       readNumber(data, "file_size", info.fileSize) &&
                       readText(data, "release_notes", info.releaseNotes) &&
                       readNumber(data, "force_update", force);
    if (!valid) return std::nullopt;
    // The flag must arrive as a number: 1 forces the update, 0 or 2 does not, and a JSON true has
    // already failed the parse above.
    info.forceUpdate = force == 1;
    return info;
}

QString AppVersionInfo::sizeText() const {
    if (fileSize < 1) return {};
    // The unit changes exactly at its own size: 1536 bytes give "1.5 KB", 1048576 give "1.0 MB".
    if (fileSize < kMegabyte)
        return QString::number(double(fileSize) / kKilobyte, 'f', 1) + QStringLiteral(" KB");
    if (fileSize < kGigabyte)
        return QString::number(double(fileSize) / kMegabyte, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(fileSize) / kGigabyte, 'f', 2) + QStringLiteral(" GB");
}

}  // namespace app
