#pragma once

#include <optional>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/im/models/conversation_model.h"

namespace app {

// The conversation selected in the wide chat layout, for the whole run (it survives branch
// switches). Writers: the layout's list, the contacts layout, the meeting's private chat.
class SelectedConvNotifier : public engine::StateNotifier<std::optional<ConversationModel>> {
public:
    SelectedConvNotifier() : StateNotifier(std::nullopt) {}

    // Replaces the selection (none: nothing selected).
    void select(std::optional<ConversationModel> conversation) {
        setState(std::move(conversation));
    }
    void clear() { setState(std::nullopt); }
};

extern const engine::Provider<SelectedConvNotifier> selectedConvProvider;

}  // namespace app
