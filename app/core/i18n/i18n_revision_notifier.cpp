/*
 * Starts a counter at the translation engine's revision and then raises it by one per bump on its
 * own, without reading the engine again.
 */
#include "core/i18n/i18n_revision_notifier.h"

#include "core/i18n/i18n.h"

namespace app {

const engine::Provider<I18nRevisionNotifier> i18nRevisionProvider{
    [](engine::Ref&) { return std::make_shared<I18nRevisionNotifier>(); },
    // Follows the machine's language packs.
    {.name = QStringLiteral("i18nRevision"), .lifetime = engine::ProviderLifetime::run}};

I18nRevisionNotifier::I18nRevisionNotifier() : StateNotifier(I18n::instance().revision()) {}

void I18nRevisionNotifier::bump() {
    setState(state() + 1);
}

}  // namespace app
