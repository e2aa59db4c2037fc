/*
 * Reads the id and title of a recording's meeting; a "code" of the wrong kind fails the parse
 * although it is not stored.
 */
#include "features/meeting/models/meeting_brief.h"

#include "shared/models/json_fields.h"

namespace app {

MeetingBrief MeetingBrief::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    MeetingBrief brief;
    brief.id = readInt(json, QStringLiteral("id"));
    brief.title = readText(json, QStringLiteral("title"));
    checkText(json, QStringLiteral("code"));
    return brief;
}

}  // namespace app
