#pragma once

#include <functional>

class QObject;
class QWidget;

namespace app {

// A page that marks itself as the owner of its dialogs takes them with it when it goes: a dialog
// opened from inside it (a confirmation, a sheet, a file picker) lies on the window, but is
// closed, unanswered, when the page is deleted (the wide layout rebuilt at the breakpoint, the
// chat closed), so that no answer is given to a page that is no longer there.
namespace dialog_owner {

void mark(QWidget* page);
// The nearest marked page at or above |context|; null when there is none.
QWidget* of(const QWidget* context);
// Calls |close| once the owner of |context| is deleted, unless |dialog| went first.
void closeWith(QObject* dialog, const QWidget* context, std::function<void()> close);

}  // namespace dialog_owner

}  // namespace app
