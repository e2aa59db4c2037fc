#pragma once

class QScrollArea;
class QWidget;

namespace app {

// Puts |next| in |scroll| in place of its current content, keeping the scroll position (so that
// folding a section leaves the list where it was). The old content is hidden and deleted from the
// event loop: its rows may be the sender of the tap that led here. When the old content held the
// keyboard focus, the new content's control of the same kind and accessible name takes it (else
// the one at the same place of the Tab order), so that a keyboard user stays on the row they
// folded or picked.
void replaceScrollContent(QScrollArea* scroll, QWidget* next);

}  // namespace app
