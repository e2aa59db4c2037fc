#pragma once

namespace app {

// The corners of an avatar: a circle (radius half the size), or a square with 12-pixel rounded
// corners (conversation rows and the profile screen).
enum class AvatarShape { circle, rounded };

}  // namespace app
