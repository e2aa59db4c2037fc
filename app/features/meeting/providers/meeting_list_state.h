#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"

namespace app {

// The meetings tab's three groups.
struct MeetingListState {
    // What copyWith can replace; unset members keep their value, except error, which is always
    // replaced (leaving it unset clears the error).
    struct Changes {
        std::optional<QList<MeetingModel>> ongoing{};
        std::optional<QList<MeetingModel>> upcoming{};
        std::optional<QList<MeetingModel>> history{};
        std::optional<bool> isLoading{};
        std::optional<QString> error{};
    };

    QList<MeetingModel> ongoing{};   // status 2, in server order
    QList<MeetingModel> upcoming{};  // status 1, earliest start first
    QList<MeetingModel> history{};   // status 3 and 4 together, latest start first
    bool isLoading = false;
    std::optional<QString> error{};  // the last failed reload

    MeetingListState copyWith(const Changes& changes) const;

    // No meeting in any group, whatever isLoading and error say.
    bool isEmpty() const;
};

}  // namespace app
