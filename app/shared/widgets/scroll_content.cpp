#include "shared/widgets/scroll_content.h"

#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace app {

void replaceScrollContent(QScrollArea* scroll, QWidget* next) {
    const int position = scroll->verticalScrollBar()->value();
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
}

}  // namespace app
