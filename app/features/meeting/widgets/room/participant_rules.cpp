/*
 * Pure functions that decide the order of a participant list, the host's actions on a row and when
 * a private chat can start.
 */
#include "features/meeting/widgets/room/participant_rules.h"

#include <algorithm>

namespace app::participant_rules {

// Sorts its own copy by ascending role number; roles 2, 0, 2 become 0, 2, 2 with the two 2s in
// their old order.
QList<ParticipantModel> sortedByRole(QList<ParticipantModel> participants) {
    std::stable_sort(
        participants.begin(), participants.end(),
        [](const ParticipantModel& a, const ParticipantModel& b) { return a.role < b.role; });
    return participants;
}

std::vector<HostButton> hostButtons(bool viewerIsHost, const ParticipantModel& participant,
                                    bool isMe) {
    if (!viewerIsHost || isMe) return {};
    std::vector<HostButton> buttons;
    if (participant.handRaisedAt) buttons.push_back(HostButton::approve);
    // Only 1 counts as an open microphone; with another value there is nothing to mute.
    if (participant.micEnabled == 1) buttons.push_back(HostButton::mute);
    buttons.push_back(HostButton::remove);
    return buttons;
}

bool privateChatAllowed(bool embedded, bool isMe) {
    return embedded && !isMe;
}

bool usableConversation(const std::optional<ConversationModel>& conversation) {
    return conversation && conversation->id > 0;
}

}  // namespace app::participant_rules
