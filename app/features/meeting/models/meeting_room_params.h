#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace app {

// The key of a meeting room: the meeting and the password it was opened with. No password and an
// empty password are different keys.
struct MeetingRoomParams {
    qint64 meetingId = 0;
    std::optional<QString> password{};

    friend bool operator==(const MeetingRoomParams&, const MeetingRoomParams&) = default;
};

size_t qHash(const MeetingRoomParams& params, size_t seed = 0) noexcept;

}  // namespace app

template <>
struct std::hash<app::MeetingRoomParams> {
    size_t operator()(const app::MeetingRoomParams& params) const noexcept {
        return app::qHash(params);
    }
};
