/*
 * Reads the server's answer to a recording share, keeping two members and only checking the JSON
 * kind of the others.
 */
#include "features/meeting/models/recording_share_model.h"

#include "features/meeting/models/recording_model.h"
#include "shared/models/json_fields.h"

namespace app {

RecordingShareModel RecordingShareModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    RecordingShareModel share;
    share.id = readInt(json, QStringLiteral("id"));
    checkNumber(json, QStringLiteral("recording_id"));
    checkText(json, QStringLiteral("share_token"));
    checkText(json, QStringLiteral("share_url"));
    checkText(json, QStringLiteral("shared_to"));
    checkNumber(json, QStringLiteral("expires_in_days"));
    // Uses the reader shared by the meeting records, so an unreadable time leaves createdAt empty
    // instead of throwing.
    share.createdAt = RecordingModel::parseTime(json.value(QStringLiteral("created_at")));
    return share;
}

}  // namespace app
