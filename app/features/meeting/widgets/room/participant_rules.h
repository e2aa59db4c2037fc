#pragma once

#include <QList>
#include <optional>
#include <vector>

#include "features/im/models/conversation_model.h"
#include "features/meeting/models/participant_model.h"

namespace app::participant_rules {

// The host's buttons on a participant's row, in the order they are shown.
enum class HostButton { approve, mute, remove };

// Hosts first, then speakers, then viewers and any higher role; the order within a role is the
// state's.
QList<ParticipantModel> sortedByRole(QList<ParticipantModel> participants);

// None for the viewer's own row and for a viewer who does not host.
std::vector<HostButton> hostButtons(bool viewerIsHost, const ParticipantModel& participant,
                                    bool isMe);

// A private chat is opened only from an embedded room, never with oneself.
bool privateChatAllowed(bool embedded, bool isMe);

// A created conversation the chat screen can open: one with a real id.
bool usableConversation(const std::optional<ConversationModel>& conversation);

}  // namespace app::participant_rules
