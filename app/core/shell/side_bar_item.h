#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/shell/glyph_painter.h"

namespace app {

// One tile of the side bar: the icon (with its unread badge) over a one-line label. The label is
// also the tooltip, shown after a short hover. It takes focus, and Enter or Space taps it.
class SideBarItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileSize = 52;
    static constexpr int kIconSize = 22;
    static constexpr int kLabelSize = 12;
    static constexpr int kLabelMaxWidth = 48;
    static constexpr int kRadius = 10;
    static constexpr int kTooltipDelayMs = 300;
    static constexpr QRgb kIdleColor = 0xFF8A94A6;
    static constexpr QRgb kSelectedColor = 0xFFFFFFFF;
    static constexpr QRgb kHighlight = 0x24FFFFFF;
    static constexpr QRgb kHoverFill = 0x12FFFFFF;

    SideBarItem(GlyphPainter::Glyph glyph, QString label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setSelected(bool selected);
    void setBadgeCount(int count);
    // Replaces the label as tooltip.
    void setTooltipText(const QString& text);

    const QString& label() const { return label_; }
    bool isSelected() const { return selected_; }
    int badgeCount() const { return badgeCount_; }
    QString tooltipText() const { return tooltip_.isEmpty() ? label_ : tooltip_; }

    QSize sizeHint() const override { return {kTileSize, kTileSize}; }

    // The label's font, shrunk until |label| fits |maxWidth|.
    static QFont labelFont(const QString& label, bool bold, int maxWidth = kLabelMaxWidth);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    GlyphPainter::Glyph glyph_;
    QString label_;
    QString tooltip_;
    bool selected_ = false;
    bool hovered_ = false;
    int badgeCount_ = 0;
    QTimer tooltipTimer_;
};

}  // namespace app
