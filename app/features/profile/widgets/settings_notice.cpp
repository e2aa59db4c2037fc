/*
 * Finds or creates one marked ChatSnackBar per host widget and shows the text in it, so that later
 * notices reuse the same bar. A null context shows nothing.
 */
#include "features/profile/widgets/settings_notice.h"

#include <QWidget>

#include "features/im/pages/chat_snack_bar.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {
constexpr auto kNoticeName = "settingsNotice";
}  // namespace

void SettingsNotice::show(QWidget* context, const QString& text, QRgb background) {
    if (!context) return;
    QWidget* host = ModalOverlay::hostFor(context);
    // Without an overlay host the notice goes to the context's window.
    if (!host) host = context->window();
    ChatSnackBar* bar = nullptr;
    for (ChatSnackBar* child : host->findChildren<ChatSnackBar*>(Qt::FindDirectChildrenOnly)) {
        // Unmarked bars under the same host are left alone.
        if (child->property(kNoticeName).toBool()) bar = child;
    }
    if (!bar) {
        bar = new ChatSnackBar(host);
        // ChatSnackBar styles itself by this name; the property tells ours from a chat's.
        bar->setProperty(kNoticeName, true);
    }
    bar->showText(text, background, kShowMs);
}

}  // namespace app
