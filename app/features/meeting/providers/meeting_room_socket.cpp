/*
 * Gives the interface its destructor, so a MeetingRoomSocket pointer can delete its
 * implementation.
 */
#include "features/meeting/providers/meeting_room_socket.h"

namespace app {

MeetingRoomSocket::~MeetingRoomSocket() = default;

}  // namespace app
