#pragma once

namespace app {

// The server's switches for the messages and contacts sections in this run. Everything is
// enabled until the server's public configuration says otherwise.
struct NavConfig {
    bool imEnabled = true;
    bool contactEnabled = true;
    bool loaded = false;  // the public configuration was fetched in this run

    // Always marks the configuration as loaded.
    NavConfig copyWith(bool contactEnabled, bool imEnabled) const;

    friend bool operator==(const NavConfig&, const NavConfig&) = default;
};

}  // namespace app
