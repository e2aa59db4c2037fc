#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"
#include "features/meeting/providers/meeting_list_notifier.h"

// Finding a meeting by the code members type.
namespace app::meeting_lookup {

// Lookups ask for this many meetings of each status.
inline constexpr int kLookupPageSize = 200;

// The first of |candidates| whose code is |code|.
std::optional<MeetingModel> find(const QList<MeetingModel>& candidates, const QString& code);

// What a lookup found: the meeting, nothing, or why it could not look.
struct LookupResult {
    std::optional<MeetingModel> meeting{};
    // Why a request gave no list (the server's reason or the transport failure): the lookup
    // then proves nothing about the code.
    std::optional<QString> failure{};
    bool refused = false;  // the failure is the server's refusal
};

// Looks |code| (already cleaned with meeting_code::clean) up among the upcoming meetings, then the ongoing ones; the
// second request starts when the first is done. Never throws.
QCoro::Task<LookupResult> lookup(MeetingLister lister, QString code);

}  // namespace app::meeting_lookup
