#pragma once

class QScrollArea;
class QString;
class QWidget;

namespace app {

// Puts |next| in |scroll| in place of its current content, keeping the scroll position (so that
// folding a section leaves the list where it was). The old content is hidden and deleted from the
// event loop: its rows may be the sender of the tap that led here. When the old content held the
// keyboard focus, the new content's control of the same kind and accessible name takes it (else
// the one at the same place of the Tab order), so that a keyboard user stays on the row they
// folded or picked. A row that shows someone gives their identity with setFocusKey(), so that two
// rows of the same name (two people, or a person and a group) are never taken for each other.
void replaceScrollContent(QScrollArea* scroll, QWidget* next);

// What tells |row| from the others across a rebuild, in place of its kind and accessible name:
// the kind of thing it shows and that thing's id, e.g. "user/42".
void setFocusKey(QWidget* row, const QString& key);

// What tells a row from the others across a rebuild: the identity it was given with setFocusKey(),
// else its kind and the name it is read out by; empty when it has neither.
QString focusIdentity(const QWidget* row);

}  // namespace app
