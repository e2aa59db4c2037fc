/*
 * Keeps a shell's current branch index, stored before the signal goes out so that slots calling
 * currentIndex() already see the new branch.
 */
#include "engine/router/shell_context.h"

#include "engine/router/router.h"

#include <QStackedWidget>

namespace engine {

ShellContext::ShellContext(Router* router, QStackedWidget* view, int branchCount)
    : router_(router), view_(view), branchCount_(branchCount) {}

QWidget* ShellContext::view() const { return view_; }

void ShellContext::setCurrentIndex(int index) {
    if (currentIndex_ == index) return;
    currentIndex_ = index;
    emit currentIndexChanged(index);
}

}  // namespace engine
