/*
 * Carries a language choice from the screens to the rest of the app. Both entry points await
 * I18n::setLocale() first, then set the state, bump the revision and refresh the tray menu, so
 * that screens looking their texts up again find the new language current. set() also starts the
 * report to the server, between the bump and the tray.
 */
#include "core/i18n/locale_notifier.h"

#include <QJsonObject>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "core/tray/tray_hooks.h"
#include "engine/state/provider_container.h"

namespace app {

namespace {

const QString kLanguagePath = QStringLiteral("/auth/language");

QCoro::Task<void> sendLanguage(HttpClient& dio, QString code) {
    try {
        QJsonObject body;
        body.insert(QLatin1String("language"), code);
        co_await putRequest(dio, kLanguagePath, body);
    } catch (...) {
        // The local choice stands whatever the server says.
    }
}

}  // namespace

const engine::Provider<LocaleNotifier> localeProvider{
    [](engine::Ref& ref) { return std::make_shared<LocaleNotifier>(ref); },
    // The machine's language choice.
    {.name = QStringLiteral("locale"), .lifetime = engine::ProviderLifetime::run}};

LocaleNotifier::LocaleNotifier(engine::Ref& ref)
    : StateNotifier(AppLocale::fromCode(I18n::instance().code())), ref_(ref) {}

QCoro::Task<void> LocaleNotifier::set(AppLocale locale) {
    if (locale == state()) co_return;
    // A weak handle kept in the coroutine's own frame: after the await this object may be gone,
    // and alive_ with it, so the handle is checked before any member is touched.
    std::weak_ptr<const bool> alive = alive_;
    const QString code = locale.code();
    co_await I18n::instance().setLocale(code);
    if (alive.expired()) co_return;
    setState(locale);
    ref_.read(i18nRevisionProvider).bump();
    reportToServer(locale);
    co_await refreshTrayMenu();
}

// Unlike set(), this runs in full even for the current choice.
QCoro::Task<void> LocaleNotifier::applyExternal(QString code) {
    std::weak_ptr<const bool> alive = alive_;
    co_await I18n::instance().setLocale(code);
    if (alive.expired()) co_return;
    setState(AppLocale::fromCode(code));
    ref_.read(i18nRevisionProvider).bump();
    co_await refreshTrayMenu();
}

void LocaleNotifier::reportToServer(AppLocale locale) {
    const QString code = locale.isSystem() ? QString() : locale.code();
    // Started here and left to run on its own.
    sendLanguage(ref_.read(dioProvider), code);
}

}  // namespace app
