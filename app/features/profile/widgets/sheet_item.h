#pragma once

#include <QAbstractButton>

#include "features/profile/widgets/sheet_menu_item.h"

namespace app {

// One menu row of the profile sheet: the icon in a coloured square, the title (blue and bold when
// selected), the subtitle under it when there is one, and a chevron. Selected rows have a light
// blue tint. A click emits tapped(); the sheet marks the row and runs the item's action.
class SheetItem : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kPaddingH = 10;
    static constexpr int kIconSquare = 32;
    static constexpr int kIconSize = 18;
    static constexpr int kIconRadius = 8;
    static constexpr int kTextGap = 10;
    static constexpr int kTitleSize = 14;
    static constexpr int kSubtitleSize = 12;
    static constexpr int kChevronSize = 16;
    static constexpr int kIconAlpha = 30;  // of 255, the square behind the accent glyph

    SheetItem(SheetMenuItem item, bool selected, QWidget* parent = nullptr);

    const SheetMenuItem& item() const { return item_; }
    void setItem(SheetMenuItem item);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return {0, kHeight}; }

signals:
    void tapped(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SheetMenuItem item_;
    bool selected_;
    bool hovering_ = false;
};

}  // namespace app
