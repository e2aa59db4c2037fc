#pragma once

#include <QColor>
#include <QWidget>

#include "features/call/widgets/call_glyphs.h"

namespace app {

// A round button of the call page: a circle of |diameter| with the glyph at 0.42 of it. A click
// anywhere inside the circle counts.
class CallRoundButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kGlyphFactor = 0.42;

    CallRoundButton(CallGlyph glyph, QColor background, QColor glyphColor, int diameter,
                    QWidget* parent = nullptr);

    CallGlyph glyph() const { return glyph_; }
    QColor glyphColor() const { return glyphColor_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool insideCircle(QPointF point) const;

    CallGlyph glyph_;
    QColor background_;
    QColor glyphColor_;
    bool pressed_ = false;
};

}  // namespace app
