/*
 * Forwards a notice to showWindowSnack() with the duration fixed to kWindowSnackMs.
 */
#include "features/profile/widgets/profile_snack.h"

namespace app {

void showProfileSnack(QWidget* context, const QString& text, QRgb background) {
    showWindowSnack(context, text, kWindowSnackMs, background);
}

}  // namespace app
