#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "features/meeting/widgets/room/meeting_glyphs.h"

namespace app {

// A small status chip of the room's top bar: an optional dot, an optional glyph and the text, in
// the chip's colour on a dark translucent background.
class MeetingInfoChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;
    static constexpr int kPaddingH = 8;
    static constexpr int kIconSize = 12;
    static constexpr int kDotSize = 6;
    static constexpr int kGap = 4;
    static constexpr int kTextSize = 11;
    static constexpr QRgb kDefaultColor = 0xFFD1D5DB;  // light grey
    static constexpr QRgb kBackground = 0x8C000000;

    MeetingInfoChip(QString text, std::optional<MeetingGlyph> glyph = std::nullopt,
                    std::optional<QColor> color = std::nullopt, bool dot = false,
                    QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    QColor color() const { return color_; }
    bool hasDot() const { return dot_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString text_;
    std::optional<MeetingGlyph> glyph_;
    QColor color_;
    bool dot_;
};

}  // namespace app
