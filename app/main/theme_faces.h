#pragma once

#include <QCoro/QCoroTask>

namespace app {

// Opens the theme's font faces (regular and bold) in event-loop turns of their own, after one for
// the first frame of the window just shown. The theme's CJK faces take tens of milliseconds to
// open, which would otherwise land in the one long step that builds the first screen.
QCoro::Task<void> openThemeFaces();

}  // namespace app
