#pragma once

#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"
#include "features/meeting/services/meeting_api.h"

namespace app {

// What a lookup by code among the ongoing and the upcoming meetings found.
struct MeetingCodeLookup {
    std::optional<MeetingModel> meeting{};
    // Set when nothing matched and a list was refused: the code may belong to a meeting the
    // server did not list, so "not found" would be wrong.
    std::optional<MeetingApiRefusal> refusal{};

    // The first meeting whose code is |code|, ongoing ones before upcoming ones.
    static MeetingCodeLookup find(const MeetingListReply& ongoing, const MeetingListReply& upcoming,
                                  const QString& code);
};

}  // namespace app
