#pragma once

#include <QColor>
#include <QPushButton>

namespace app {

// A small pill button of a participant's row: text in |color|, outline in |color| at 30 %.
class DrawerActionButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;
    static constexpr int kFontSize = 11;
    static constexpr int kOutlineAlpha = 77;  // 30 %

    DrawerActionButton(const QString& label, QColor color, QColor background,
                       QWidget* parent = nullptr);
};

}  // namespace app
