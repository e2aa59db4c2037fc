#pragma once

namespace app {

// A widget with this dynamic property set to true is where modal dialogs of its descendants are
// laid over; without one, a dialog covers the whole window. A frameless shell marks its content
// area, so that the title bar stays usable while a dialog is open.
inline constexpr const char* kModalHostProperty = "modalHost";

}  // namespace app
