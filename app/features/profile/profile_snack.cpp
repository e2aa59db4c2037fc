/*
 * Shows notices in one marked snack bar per host widget. Both entry points resolve the host from
 * the context in the same way and then look for the marked child, so a second notice reuses the
 * first bar instead of stacking another one.
 */
#include "features/profile/profile_snack.h"

#include <QWidget>

#include "features/im/pages/chat_snack_bar.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

// The snack bar keeps its own object name (its style sheet uses it); a property marks ours.
constexpr auto kSnackProperty = "profileSnack";

ChatSnackBar* findSnack(QWidget* host) {
    for (auto* snack : host->findChildren<ChatSnackBar*>(Qt::FindDirectChildrenOnly))
        if (snack->property(kSnackProperty).toBool()) return snack;
    return nullptr;
}

// Null only for a null context, since window() answers the widget itself when it has no parent
// window.
QWidget* hostOf(QWidget* context) {
    if (!context) return nullptr;
    QWidget* host = ModalOverlay::hostFor(context);
    return host ? host : context->window();
}

}  // namespace

void showProfileSnack(QWidget* context, const QString& text, QRgb background) {
    QWidget* host = hostOf(context);
    if (!host) return;
    ChatSnackBar* snack = findSnack(host);
    if (!snack) {
        snack = new ChatSnackBar(host);
        snack->setProperty(kSnackProperty, true);
    }
    snack->showText(text, background, kProfileSnackMs);
    // A reused bar may by now lie below widgets added after it, so it is raised each time.
    snack->raise();
}

ChatSnackBar* profileSnackOf(QWidget* context) {
    QWidget* host = hostOf(context);
    return host ? findSnack(host) : nullptr;
}

}  // namespace app
