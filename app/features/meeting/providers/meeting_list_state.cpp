/*
 * Builds the next list state from the current one and a set of changes, leaving the original
 * untouched.
 */
#include "features/meeting/providers/meeting_list_state.h"

namespace app {

MeetingListState MeetingListState::copyWith(const Changes& changes) const {
    MeetingListState copy = *this;
    // A set but empty list is still a change and clears the group.
    if (changes.ongoing) copy.ongoing = *changes.ongoing;
    if (changes.upcoming) copy.upcoming = *changes.upcoming;
    if (changes.history) copy.history = *changes.history;
    if (changes.isLoading) copy.isLoading = *changes.isLoading;
    copy.error = changes.error;
    return copy;
}

bool MeetingListState::isEmpty() const {
    return ongoing.isEmpty() && upcoming.isEmpty() && history.isEmpty();
}

}  // namespace app
