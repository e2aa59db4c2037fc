#pragma once

#include <QRgb>
#include <QString>

class QWidget;

namespace app {

// The short notice at the bottom of the window the settings pages and dialogs report with; a new
// one replaces the one showing, so notices never queue up.
class SettingsNotice {
public:
    static constexpr int kShowMs = 2500;
    static constexpr QRgb kPlain = 0xE6323232;

    static void show(QWidget* context, const QString& text, QRgb background = kPlain);
};

}  // namespace app
