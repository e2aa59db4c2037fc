/*
 * Shows a page through the mounted root router when there is one, else as a child filling the
 * context's window, or as its own window without a context.
 */
#include "shared/widgets/media_page.h"

#include <QWidget>

#include "core/navigation/root_navigator.h"
#include "engine/router/router.h"

namespace app {

void pushMediaPage(QWidget* page, QWidget* context) {
    if (engine::Router* router = mountedRootRouter()) {
        // Nothing waits for the page to close.
        router->pushPage(page, engine::Transition::fade());
        return;
    }
    QWidget* host = context ? context->window() : nullptr;
    page->setParent(host, host ? Qt::Widget : Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    if (host) page->setGeometry(host->rect());
    page->show();
    page->raise();
}

void closeMediaPage(QWidget* page) {
    engine::Router* router = rootNavigatorKey.router();
    if (router && router->currentPage() == page) {
        router->pop();
        return;
    }
    // The path without a router sets this attribute, so a routed page below the top is normally
    // left alone.
    if (page->testAttribute(Qt::WA_DeleteOnClose)) page->close();
}

}  // namespace app
