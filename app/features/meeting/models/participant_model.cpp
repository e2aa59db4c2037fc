/*
 * Builds a meeting member from JSON and makes changed copies of one. The name and the avatar may
 * sit in a nested "user" object or at the top level, and nestedText() settles that for each of
 * them separately. copyWith() leaves the original untouched and applies just the changes that are
 * set.
 */
#include "features/meeting/models/participant_model.h"

#include "features/im/models/record_fields.h"
#include "features/meeting/models/recording_model.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

// The nested value when it is there, else the top-level fallback.
QString nestedText(const std::optional<QJsonObject>& user, const QString& nestedKey,
                   const QJsonObject& json, const QString& flatKey) {
    // Decided per key: when "user" holds a name but no "avatar_url", the name comes from the
    // nested object and the avatar from "user_avatar".
    if (user && record_fields::isPresent(*user, nestedKey))
        return json_fields::readText(*user, nestedKey);
    return json_fields::readText(json, flatKey);
}

}  // namespace

ParticipantModel ParticipantModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    const std::optional<QJsonObject> user = readObject(json, QStringLiteral("user"));
    ParticipantModel p;
    p.userId = readInt(json, QStringLiteral("user_id"));
    p.name = nestedText(user, QStringLiteral("name"), json, QStringLiteral("user_name"));
    p.avatarUrl =
        nestedText(user, QStringLiteral("avatar_url"), json, QStringLiteral("user_avatar"));
    p.role = static_cast<int>(readInt(json, QStringLiteral("role"), meeting_role::kViewer));
    p.micEnabled = static_cast<int>(readInt(json, QStringLiteral("mic_enabled")));
    p.camEnabled = static_cast<int>(readInt(json, QStringLiteral("cam_enabled")));
    // A missing or unreadable time gives none, which means the hand is down; it does not fail the
    // parse.
    p.handRaisedAt = RecordingModel::parseTime(json.value(QStringLiteral("hand_raised_at")));
    p.joinedAt = RecordingModel::parseTime(json.value(QStringLiteral("joined_at")));
    return p;
}

ParticipantModel ParticipantModel::copyWith(const ParticipantChanges& changes) const {
    ParticipantModel p = *this;
    // Tests whether a value was given, not whether it is nonzero, so a micEnabled of 0 is applied
    // as a change.
    if (changes.micEnabled) p.micEnabled = *changes.micEnabled;
    if (changes.role) p.role = *changes.role;
    if (changes.camEnabled) p.camEnabled = *changes.camEnabled;
    // None means "keep" here and so cannot also mean "lower the hand"; that is why clearHandRaised
    // exists.
    if (changes.handRaisedAt) p.handRaisedAt = changes.handRaisedAt;
    // Has to follow the assignment above. In the other order, a change with both set would leave
    // the hand raised.
    if (changes.clearHandRaised) p.handRaisedAt.reset();
    return p;
}

}  // namespace app
