#pragma once

#include <QCoroTask>
#include <optional>

#include "core/update/app_version_info.h"
#include "engine/state/provider.h"

namespace app {

class HttpClient;

// What a check found: a newer package, none, or that the server could not be asked.
struct UpdateCheck {
    std::optional<AppVersionInfo> info;  // set only when the package is newer than this build
    bool failed = false;                 // no connection, a bad status, code or reply

    bool operator==(const UpdateCheck&) const = default;
};

// Asks the server for the latest package of this platform over the shared REST client.
class UpdateService {
public:
    static constexpr auto kLatestPath = "/app/version/latest";
    static constexpr auto kPlatformQuery = "platform";

    // The "platform" this build asks for: "windows" on Windows, "linux" elsewhere.
    static QString platformName();

    explicit UpdateService(HttpClient& http, int runningBuild = -1);

    // Never throws. A reply that offers no newer package is not a failure.
    QCoro::Task<UpdateCheck> check();

    // The decision for one reply body; |runningBuild| is this program's build number.
    static UpdateCheck evaluate(const QJsonValue& body, int runningBuild);

private:
    HttpClient& http_;
    int runningBuild_;
};

// The update service over dioProvider.
extern const engine::Provider<UpdateService> updateServiceProvider;

}  // namespace app
