#pragma once

#include <QString>

namespace app {

// The stage of a meeting room. There is no way out of error or ended: a new join needs a new room.
enum class RoomStatus {
    idle,        // built, the join has not started
    connecting,  // the join runs
    connected,   // joined: the meeting and its members are known; media may or may not be up
    error,       // the join failed; the state's error holds why
    ended,       // ended by this host, by the server, or by removal of this member
};

// "RoomStatus." followed by the name.
QString roomStatusText(RoomStatus status);

}  // namespace app
