#pragma once

#include <QColor>
#include <QWidget>

#include "core/theme/app_theme.h"
#include "shared/widgets/tap_gesture.h"

namespace app {

// One of the three window buttons of a title bar: a 44 x 36 box with a drawn icon that turns to
// |hoverColor| / |hoverIconColor| while the mouse is over it and emits tapped() on a click.
class TitleButton : public QWidget {
    Q_OBJECT
public:
    enum class Icon { minimize, maximize, restore, close };

    static constexpr QSize kSize{44, 36};
    static constexpr QRgb kIconColor = AppTheme::kTextSecondary;

    TitleButton(Icon icon, qreal iconSize, QColor hoverColor, QColor hoverIconColor,
                QWidget* parent = nullptr);

    Icon icon() const { return icon_; }
    void setIcon(Icon icon);
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override { return kSize; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    Icon icon_;
    qreal iconSize_;
    QColor hoverColor_;
    QColor hoverIconColor_;
    bool hovering_ = false;
    TapGesture tap_;
};

}  // namespace app
