#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

namespace app {

// What a theme installs on an application: its default font, palette and style sheet.
struct ThemeData {
    QFont font;
    QPalette palette;
    QString styleSheet;
    double textScale = 1.0;
};

}  // namespace app
