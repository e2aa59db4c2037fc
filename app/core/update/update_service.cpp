/*
 * Asks the server for the latest version of this platform and decides whether to offer it. check()
 * sends the request and passes the reply body to evaluate(), a pure decision that needs no
 * connection. An exception from the request and an unusable reply both come back as failed, while
 * a reply with nothing newer gives an empty result that is not a failure.
 */
#include "core/update/update_service.h"

#include <QDebug>
#include <QJsonObject>

#include "core/network/dio_client.h"
#include "core/update/app_build.h"
#include "engine/state/provider_container.h"

namespace app {

const engine::Provider<UpdateService> updateServiceProvider{
    [](engine::Ref& ref) { return std::make_shared<UpdateService>(ref.watch(dioProvider)); },
    // The update check is the machine's.
    {.name = "updateService", .lifetime = engine::ProviderLifetime::run}};

QString UpdateService::platformName() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

// Any negative number, such as the default -1, stands for the build number of this program.
UpdateService::UpdateService(HttpClient& http, int runningBuild)
    : http_(http), runningBuild_(runningBuild < 0 ? runningBuildNumber() : runningBuild) {}

UpdateCheck UpdateService::evaluate(const QJsonValue& body, int runningBuild) {
    UpdateCheck failed{std::nullopt, true};
    if (!body.isObject()) return failed;
    const QJsonObject envelope = body.toObject();
    const QJsonValue code = envelope.value(QLatin1String("code"));
    if (!code.isDouble() || code.toDouble() != 0) return failed;
    const QJsonValue data = envelope.value(QLatin1String("data"));
    if (data.isNull() || data.isUndefined()) return {};  // nothing published
    if (!data.isObject()) return failed;
    const std::optional<AppVersionInfo> info = AppVersionInfo::fromJson(data.toObject());
    if (!info) return failed;
    // Only a higher number is offered: build 120 ignores version code 120 and accepts 121.
    if (info->downloadUrl.isEmpty() || runningBuild >= info->versionCode) return {};
    return {info, false};
}

QCoro::Task<UpdateCheck> UpdateService::check() {
    HttpRequestOptions options;
    options.path = QLatin1String(kLatestPath);
    options.query.addQueryItem(QLatin1String(kPlatformQuery), platformName());
    // Copied before the wait, so that nothing after it reads this object.
    const int runningBuild = runningBuild_;
    try {
        const HttpResponse response = co_await http_.fetch(std::move(options));
        const UpdateCheck result = evaluate(response.data, runningBuild);
        if (result.failed) qWarning().noquote() << "[Update] unusable version reply";
        co_return result;
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Update] check failed:" << error.what();
    }
    UpdateCheck failed{std::nullopt, true};
    co_return failed;
}

}  // namespace app
