#pragma once

namespace app {

// The server accepted a sign-in; nothing of its reply is kept.
struct SigninResult {};

}  // namespace app
