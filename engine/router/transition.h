#pragma once

#include <chrono>

namespace engine {

// How a page appears and leaves. Durations of zero (or QUENLO_NO_ANIMATIONS in the environment)
// switch pages at once.
struct Transition {
    enum class Kind { None, Fade };

    static constexpr std::chrono::milliseconds kDefaultFadeIn{200};
    static constexpr std::chrono::milliseconds kDefaultFadeOut{300};

    Kind kind = Kind::None;
    std::chrono::milliseconds inDuration{0};
    std::chrono::milliseconds outDuration{0};

    static Transition none() { return {}; }
    static Transition fade(std::chrono::milliseconds in = kDefaultFadeIn, std::chrono::milliseconds out = kDefaultFadeOut) {
        return {Kind::Fade, in, out};
    }

    bool fadesIn() const { return kind == Kind::Fade && inDuration.count() > 0; }
    bool fadesOut() const { return kind == Kind::Fade && outDuration.count() > 0; }
};

}  // namespace engine
