/*
 * Defines the run-wide provider of the selected contact; its factory needs nothing from other
 * providers.
 */
#include "features/contact/providers/selected_contact_notifier.h"

namespace app {

const engine::Provider<SelectedContactNotifier> selectedContactProvider{
    [](engine::Ref&) { return std::make_shared<SelectedContactNotifier>(); },
    {.name = QStringLiteral("selectedContact")}};

}  // namespace app
