#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace app {

// A short notice at the bottom of |from|'s window (the content area of a frameless shell), so
// that it stays readable after the page that raised it has closed. Removes itself after |ms|.
void showWindowNotice(QWidget* from, const QString& text, QRgb color, int ms);

}  // namespace app
