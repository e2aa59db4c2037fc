/*
 * Keeps the pages in a list with the root at index 0 and the visible page last. Pushing and
 * popping both end a running slide first, so at most one animation exists, and both settle through
 * showOnly(), which places the top page and hides the others. The entries are guarded pointers,
 * since a page may be deleted from outside; code that walks the list has to skip empty ones.
 */
#include "features/profile/widgets/sheet_page_stack.h"

#include <QEasingCurve>
#include <QPropertyAnimation>

#include "engine/router/navigator_view.h"

namespace app {

SheetPageStack::SheetPageStack(QWidget* root, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetPageStack"));
    root->setParent(this);
    pages_.append(root);
    showOnly(root);
}

QList<QWidget*> SheetPageStack::pushedPages() const {
    QList<QWidget*> pages;
    for (qsizetype i = 1; i < pages_.size(); ++i)
        if (pages_[i]) pages.append(pages_[i]);
    return pages;
}

void SheetPageStack::push(QWidget* page) {
    if (!page) return;
    // Puts the previous top page in its final place before another goes over it.
    finishSlide();
    page->setParent(this);
    page->setGeometry(rect());
    pages_.append(page);
    // Pages of other features announce their back action with closeRequested().
    if (page->metaObject()->indexOfSignal("closeRequested()") >= 0)
        connect(page, SIGNAL(closeRequested()), this, SLOT(popSender()));
    page->show();
    page->raise();
    if (engine::NavigatorView::animationsEnabled() && width() > 0) {
        auto* slide = new QPropertyAnimation(page, "pos", this);
        slide->setDuration(int(kSlideDuration.count()));
        slide->setStartValue(QPoint(width(), 0));
        slide->setEndValue(QPoint(0, 0));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // The page below stays visible during the slide and is hidden only here.
        connect(slide, &QPropertyAnimation::finished, this, [this] { finishSlide(); });
        slide_ = slide;
        page->move(width(), 0);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        showOnly(page);
    }
    emit depthChanged(depth());
}

bool SheetPageStack::pop() {
    if (pages_.size() <= 1) return false;
    return popPage(pages_.last());
}

bool SheetPageStack::popPage(QWidget* page) {
    const qsizetype index = pages_.indexOf(page);
    // Covers both an unknown page (-1) and the root (0), which is never popped.
    if (index < 1) return false;
    finishSlide();
    while (pages_.size() > index) {
        QPointer<QWidget> leaving = pages_.takeLast();
        if (!leaving) continue;
        leaving->hide();
        // Later, so that a page may pop itself from its own slot.
        leaving->deleteLater();
    }
    // Pages deleted from outside leave empty slots; the top is the last one still alive.
    while (pages_.size() > 1 && !pages_.last()) pages_.removeLast();
    showOnly(pages_.last());
    emit depthChanged(depth());
    return true;
}

bool SheetPageStack::popContaining(QWidget* widget) {
    // Climbs until the parent is a stack; the widget reached is then the page itself. With nested
    // stacks the innermost one pops.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<SheetPageStack*>(w->parentWidget());
        if (stack) return stack->popPage(w);
    }
    return false;
}

void SheetPageStack::popSender() {
    if (auto* page = qobject_cast<QWidget*>(sender())) popPage(page);
}

void SheetPageStack::resizeEvent(QResizeEvent*) {
    for (const QPointer<QWidget>& page : pages_) {
        if (!page) continue;
        // A sliding page takes only the new size; setting its full geometry would make it jump to
        // x = 0 in mid-slide.
        if (page == pages_.last() && slide_) {
            page->resize(size());
            continue;
        }
        page->setGeometry(rect());
    }
}

void SheetPageStack::finishSlide() {
    if (slide_) {
        QPropertyAnimation* slide = slide_;
        // Cleared before stop(), so that isSliding() is already false and a nested call finds no
        // slide to end.
        slide_ = nullptr;
        slide->stop();  // deletes it
    }
    if (!pages_.isEmpty() && pages_.last()) showOnly(pages_.last());
}

void SheetPageStack::showOnly(QWidget* page) {
    for (const QPointer<QWidget>& p : pages_) {
        if (!p) continue;
        if (p == page) {
            p->setGeometry(rect());
            p->show();
            p->raise();
        } else {
            p->hide();
        }
    }
}

}  // namespace app
