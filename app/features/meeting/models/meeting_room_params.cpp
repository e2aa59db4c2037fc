#include "features/meeting/models/meeting_room_params.h"

namespace app {

size_t qHash(const MeetingRoomParams& params, size_t seed) noexcept {
    // No password and an empty one hash apart, as they compare apart.
    const size_t password = params.password ? ::qHash(*params.password, seed) : ~size_t(0x9e3779b9);
    return qHashMulti(seed, params.meetingId, password);
}

}  // namespace app
