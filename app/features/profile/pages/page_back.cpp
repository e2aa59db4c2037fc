/*
 * Gives a page one way to go back, whether by its arrow or by the Escape key. leavePage() tries
 * the sheet's stack first and the root router second, so one call serves both places a page can
 * live. bindEscapeToBack() hangs an event filter on the page, which runs the given callback.
 */
#include "features/profile/pages/page_back.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/navigation/root_navigator.h"
#include "features/profile/widgets/sheet_page_stack.h"

namespace app {

namespace {

bool insideSheet(const QWidget* page) {
    for (const QWidget* w = page; w; w = w->parentWidget())
        if (qobject_cast<const SheetPageStack*>(w)) return true;
    return false;
}

// Parented to the page, so the filter and its callback live as long as the page does.
class EscapeToBack : public QObject {
public:
    EscapeToBack(QWidget* page, std::function<void()> back)
        : QObject(page), page_(page), back_(std::move(back)) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != page_) return false;
        if (event->type() == QEvent::Show && !insideSheet(page_)) {
            // After the push has settled: then the page on top is this one.
            QTimer::singleShot(0, page_, [page = page_] {
                // No focus widget at all also counts as outside the page, since isAncestorOf() is
                // false for null; a focused child keeps the focus.
                QWidget* focus = QApplication::focusWidget();
                if (page->isVisible() && focus != page && !page->isAncestorOf(focus))
                    page->setFocus(Qt::OtherFocusReason);
            });
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !insideSheet(page_)) {
            back_();
            return true;
        }
        return false;
    }

private:
    QWidget* page_;
    std::function<void()> back_;
};

}  // namespace

bool leavePage(QWidget* page) {
    if (SheetPageStack::popContaining(page)) return true;
    engine::Router* router = mountedRootRouter();
    QWidget* top = router ? router->currentPage() : nullptr;
    // |page| may be nested inside the router's top page, so a descendant is accepted as well.
    if (!top || (top != page && !top->isAncestorOf(page))) return false;
    return router->pop();
}

void bindEscapeToBack(QWidget* page, std::function<void()> back) {
    new EscapeToBack(page, std::move(back));
}

}  // namespace app
