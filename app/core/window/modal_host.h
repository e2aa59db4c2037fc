#pragma once

namespace app {

// A widget with this dynamic property set to true is where modal dialogs of its descendants are
// laid over; without one, a dialog covers the whole window. A frameless shell marks its content
// area, so that the title bar stays usable while a dialog is open.
inline constexpr const char* kModalHostProperty = "modalHost";

// Set to true on a widget laid over its window like a dialog without being a ModalOverlay (a
// bottom sheet): a screen that must answer at once (the call page) sets it aside like a dialog.
inline constexpr const char* kWindowSheetProperty = "windowSheet";

}  // namespace app
