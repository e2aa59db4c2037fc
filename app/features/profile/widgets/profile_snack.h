#pragma once

#include <QRgb>
#include <QString>

#include "shared/widgets/window_snack.h"

class QWidget;

namespace app {

// The profile screens' notices, in their colours: the window's notice (shared/widgets/window_snack),
// which stays on screen after the page that raised it has closed.
inline constexpr QRgb kProfileSnackSuccess = 0xFF10B981;
inline constexpr QRgb kProfileSnackError = 0xFFF56C6C;

void showProfileSnack(QWidget* context, const QString& text, QRgb background = kWindowSnackColor);

}  // namespace app
