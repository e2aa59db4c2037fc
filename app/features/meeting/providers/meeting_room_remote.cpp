/*
 * Gives the interface its destructor, which deletion through a MeetingRoomRemote pointer needs.
 */
#include "features/meeting/providers/meeting_room_remote.h"

namespace app {

MeetingRoomRemote::~MeetingRoomRemote() = default;

}  // namespace app
