#pragma once

#include <QRgb>
#include <QString>

class QWidget;

namespace app {

class ChatSnackBar;

// The profile screens' notices: one snack bar at the bottom of |context|'s window, so a notice
// stays on screen after the page that raised it has closed.
inline constexpr int kProfileSnackMs = 4000;
inline constexpr QRgb kProfileSnackSuccess = 0xFF10B981;
inline constexpr QRgb kProfileSnackError = 0xFFF56C6C;
inline constexpr QRgb kProfileSnackNeutral = 0xFF323232;

void showProfileSnack(QWidget* context, const QString& text, QRgb background = kProfileSnackNeutral);
// The snack bar of |context|'s window, if one was shown; for tests.
ChatSnackBar* profileSnackOf(QWidget* context);

}  // namespace app
