#pragma once

#include <QString>
#include <optional>

namespace app {

// The top-level locations the guards know.
namespace locations {
inline constexpr auto kLogin = "/login";
inline constexpr auto kLock = "/lock";
inline constexpr auto kCall = "/call";
inline constexpr auto kHome = "/home";
inline constexpr auto kIm = "/im";
inline constexpr auto kContact = "/contact";
inline constexpr auto kMeeting = "/meeting";
inline constexpr auto kProfile = "/profile";
}  // namespace locations

// What the guards look at when a navigation runs; read fresh every time.
struct GuardInputs {
    QString path;                  // the matched location, without query
    bool signedIn = false;         // an access token is stored
    bool hasPin = false;           // an app-lock PIN is stored
    bool sessionUnlocked = false;  // the lock was passed in this run
    bool imEnabled = true;         // the server enables the messages section
};

// "/im" when the server enables messages, else "/meeting".
QString homeLocation(bool imEnabled);

// The global redirect: where to go instead of |in.path|, or none to stay. Signed out leads to
// sign-in; a stored PIN not yet entered leads to the lock, except for the call screen, so that a
// call shows without unlocking.
std::optional<QString> redirectFor(const GuardInputs& in);

}  // namespace app
