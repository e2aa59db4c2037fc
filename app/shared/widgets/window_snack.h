#pragma once

#include <QRgb>
#include <QString>

class QWidget;

namespace app {

class ChatSnackBar;

// The window's notice: one snack bar at the bottom of |context|'s window (over its dialog host),
// so that it stays on screen after the page or dialog that raised it has gone: a failed leave
// shows on the screen the user returns to, a saved profile on the page below the closed one.
inline constexpr int kWindowSnackMs = 4000;
inline constexpr QRgb kWindowSnackColor = 0xFF323232;

void showWindowSnack(QWidget* context, const QString& text, int ms = kWindowSnackMs,
                     QRgb background = kWindowSnackColor);
// The window's notice if one was shown; for tests.
ChatSnackBar* windowSnackOf(QWidget* context);

}  // namespace app
