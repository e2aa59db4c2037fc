#include "shared/widgets/scroll_content.h"

#include <QApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace app {

namespace {
// The controls under |root| that Tab reaches, in Tab order.
QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> stops;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(root) && !stops.contains(w)) {
            stops.append(w);
        }
    }
    return stops;
}
}  // namespace

void replaceScrollContent(QScrollArea* scroll, QWidget* next) {
    const int position = scroll->verticalScrollBar()->value();
    qsizetype focusStop = -1;
    QWidget* focus = QApplication::focusWidget();
    if (QWidget* shown = scroll->widget(); shown && focus && shown->isAncestorOf(focus))
        focusStop = tabStops(shown).indexOf(focus);
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    QMetaObject::invokeMethod(
        scroll,
        [bar = QPointer<QScrollBar>(scroll->verticalScrollBar()), position] {
            if (bar) bar->setValue(position);
        },
        Qt::QueuedConnection);
    scroll->setWidget(next);
    if (focusStop < 0 || !next) return;
    const QList<QWidget*> stops = tabStops(next);
    if (!stops.isEmpty())
        stops[std::min(focusStop, stops.size() - 1)]->setFocus(Qt::OtherFocusReason);
}

}  // namespace app
