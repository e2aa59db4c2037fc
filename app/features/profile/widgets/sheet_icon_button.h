/*
 * Glyph and colour are given once, at construction; after that only the hover flag changes the
 * look.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>

#include "features/profile/widgets/sheet_glyph.h"

namespace app {

// A flat, square button showing one glyph, shaded while hovered.
class SheetIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // Used for both the fixed size and the size hint, so a layout neither stretches nor shrinks
    // the button.
    static constexpr int kSize = 32;
    static constexpr int kGlyphSize = 20;

    SheetIconButton(SheetGlyph glyph, QColor color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SheetGlyph glyph_;
    QColor color_;
    bool hovering_ = false;
};

}  // namespace app
