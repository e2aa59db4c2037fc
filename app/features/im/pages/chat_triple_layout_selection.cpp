/*
 * Defines the shared selection provider, whose factory starts a notifier with nothing selected.
 */
#include "features/im/pages/chat_triple_layout_selection.h"

namespace app {

const engine::Provider<SelectedConvNotifier> selectedConvProvider{
    [](engine::Ref&) { return std::make_shared<SelectedConvNotifier>(); },
    {.name = QStringLiteral("selectedConv")}};

}  // namespace app
