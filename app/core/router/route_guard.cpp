/*
 * Decides from one snapshot of the sign-in and lock state whether a navigation stays or goes
 * elsewhere; the rules run in order and the first match wins.
 */
#include "core/router/route_guard.h"

namespace app {

QString homeLocation(bool imEnabled) {
    return QLatin1String(imEnabled ? locations::kIm : locations::kMeeting);
}

std::optional<QString> redirectFor(const GuardInputs& in) {
    const bool atLogin = in.path == QLatin1String(locations::kLogin);
    const bool atLock = in.path == QLatin1String(locations::kLock);
    const bool atCall = in.path == QLatin1String(locations::kCall);
    const bool needLock = in.hasPin && !in.sessionUnlocked;

    if (!in.signedIn && !atLogin) return QString::fromLatin1(locations::kLogin);
    if (in.signedIn && atLogin) return homeLocation(in.imEnabled);
    if (in.signedIn && needLock && !atLock && !atCall) return QString::fromLatin1(locations::kLock);
    // Signed-out users have already left by the first rule, so this moves on a signed-in user
    // whose lock is open or who has no PIN.
    if (atLock && !needLock) return homeLocation(in.imEnabled);
    return std::nullopt;
}

}  // namespace app
