#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "features/profile/widgets/sheet_glyph.h"

namespace app {

// One entry of the profile sheet's menu. The id only marks the row that was chosen last.
struct SheetMenuItem {
    int id = 0;
    SheetGlyph icon = SheetGlyph::gear;
    QColor color;  // the accent of the icon square
    QString title;
    std::optional<QString> subtitle;
    std::function<void()> onTap;
};

}  // namespace app
