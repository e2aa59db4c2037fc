#include "shared/widgets/scroll_content.h"

#include <QApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

namespace app {

namespace {
constexpr char kFocusKeyProperty[] = "appFocusKey";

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

QString focusIdentity(const QWidget* w) {
    if (const QString given = w->property(kFocusKeyProperty).toString(); !given.isEmpty())
        return QLatin1String(w->metaObject()->className()) + QLatin1Char('#') + given;
    if (w->accessibleName().isEmpty()) return {};
    return QLatin1String(w->metaObject()->className()) + QLatin1Char('/') + w->objectName() +
           QLatin1Char('/') + w->accessibleName();
}

void replaceScrollContent(QScrollArea* scroll, QWidget* next) {
    const int position = scroll->verticalScrollBar()->value();
    qsizetype focusStop = -1;
    QWidget* focus = QApplication::focusWidget();
    QString focusKey;
    if (QWidget* shown = scroll->widget(); shown && focus && shown->isAncestorOf(focus)) {
        focusStop = tabStops(shown).indexOf(focus);
        focusKey = focusIdentity(focus);
    }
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
    if (stops.isEmpty()) return;
    // The same row when it is still there (rows may have come or gone above it; of two rows of
    // the same one, as a person listed in two sections, the nearer), else the row that took its
    // place.
    QWidget* same = stops[std::min(focusStop, stops.size() - 1)];
    if (!focusKey.isEmpty()) {
        qsizetype nearest = -1;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            if (focusIdentity(stops[i]) != focusKey) continue;
            if (nearest < 0 || std::abs(i - focusStop) < std::abs(nearest - focusStop)) nearest = i;
        }
        if (nearest >= 0) same = stops[nearest];
    }
    same->setFocus(Qt::OtherFocusReason);
}

void setFocusKey(QWidget* row, const QString& key) { row->setProperty(kFocusKeyProperty, key); }

}  // namespace app
