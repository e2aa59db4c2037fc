/*
 * Shows a notice on the window, or on its modal host, rather than on the calling widget. The bar
 * is created on first use as a direct child of that host, marked with a property, then found by
 * that mark and reused, so a new text replaces the old one.
 */
#include "shared/widgets/window_snack.h"

#include <QWidget>

#include "features/im/pages/chat_snack_bar.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

// The snack bar keeps its own object name (its style sheet uses it); a property marks this one.
constexpr auto kSnackProperty = "windowSnack";

QWidget* hostOf(QWidget* context) {
    if (!context) return nullptr;
    QWidget* host = ModalOverlay::hostFor(context);
    return host ? host : context->window();
}

ChatSnackBar* findSnack(QWidget* host) {
    for (auto* snack : host->findChildren<ChatSnackBar*>(Qt::FindDirectChildrenOnly))
        if (snack->property(kSnackProperty).toBool()) return snack;
    return nullptr;
}

}  // namespace

void showWindowSnack(QWidget* context, const QString& text, int ms, QRgb background) {
    QWidget* host = hostOf(context);
    if (!host) return;
    ChatSnackBar* snack = findSnack(host);
    if (!snack) {
        // Owned by the host, which deletes it along with its other children.
        snack = new ChatSnackBar(host);
        snack->setProperty(kSnackProperty, true);
    }
    snack->showText(text, background, ms);
    // Lifts a reused bar above siblings added since it was last shown.
    snack->raise();
}

ChatSnackBar* windowSnackOf(QWidget* context) {
    QWidget* host = hostOf(context);
    return host ? findSnack(host) : nullptr;
}

}  // namespace app
