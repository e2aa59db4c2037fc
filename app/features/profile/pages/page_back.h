#pragma once

#include <functional>

class QWidget;

namespace app {

// Leaves |page|, a page opened from the profile: pops it from the profile sheet's stack that holds
// it, or from the root navigator while it is the page on top there. Never pops another page (an
// incoming call pushed over it stays); false when neither applies.
bool leavePage(QWidget* page);

// Escape does what |page|'s back arrow does while the page is shown on the root navigator (inside
// the profile sheet Escape keeps closing the sheet), and the page takes the keyboard focus when it
// is shown without it, so that the key reaches it.
void bindEscapeToBack(QWidget* page, std::function<void()> back);

}  // namespace app
