#pragma once

#include <optional>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/contact/models/contact_user_model.h"

namespace app {

// The user whose details the wide contacts layout shows, for the whole run. Writers: that layout
// (a user row selects, a group row and sending a message clear) and the meeting's private chat.
class SelectedContactNotifier : public engine::StateNotifier<std::optional<ContactUserModel>> {
public:
    SelectedContactNotifier() : StateNotifier(std::nullopt) {}

    // Replaces the selection (none: nobody selected).
    void set(std::optional<ContactUserModel> user) { setState(std::move(user)); }
};

extern const engine::Provider<SelectedContactNotifier> selectedContactProvider;

}  // namespace app
