#pragma once

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"

namespace app {

// A counter the screens watch: every bump makes them look their texts up again.
class I18nRevisionNotifier : public engine::StateNotifier<int> {
public:
    // Starts at the translation engine's current revision.
    I18nRevisionNotifier();

    void bump();
};

extern const engine::Provider<I18nRevisionNotifier> i18nRevisionProvider;

}  // namespace app
