/*
 * Puts a text bar on the host that ModalOverlay finds, or else on the caller's window.
 */
#include "features/im/pages/group_settings_notice.h"

#include <QTimer>
#include <QWidget>

#include "features/im/pages/chat_snack_bar.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

void showWindowNotice(QWidget* from, const QString& text, QRgb color, int ms) {
    if (!from) return;
    QWidget* host = ModalOverlay::hostFor(from);
    if (!host) host = from->window();
    auto* bar = new ChatSnackBar(host);
    bar->showText(text, color, ms);
    // With the bar as context, the call is dropped if the bar is destroyed sooner.
    QTimer::singleShot(ms, bar, &QObject::deleteLater);
}

}  // namespace app
