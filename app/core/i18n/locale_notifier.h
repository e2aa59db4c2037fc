#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "core/i18n/app_locale.h"
#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"

namespace engine {
class Ref;
}

namespace app {

// The user's language choice as the screens see it.
class LocaleNotifier : public engine::StateNotifier<AppLocale> {
public:
    // Starts from the translation engine's stored choice.
    explicit LocaleNotifier(engine::Ref& ref);

    // Applies a new choice: the translation engine, the revision, the server (not awaited) and the
    // tray menu. Nothing happens when |locale| is the current choice.
    QCoro::Task<void> set(AppLocale locale);

    // A choice made in a secondary window: applied and re-announced, but not reported to the
    // server.
    QCoro::Task<void> applyExternal(QString code);

private:
    // Tells the server the account's language ("" for the system choice); the reply and every
    // failure are ignored.
    void reportToServer(AppLocale locale);

    engine::Ref& ref_;
    // Coroutines still running when the notifier goes stop at their next step.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

extern const engine::Provider<LocaleNotifier> localeProvider;

}  // namespace app
