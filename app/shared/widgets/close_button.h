#pragma once

#include <QAbstractButton>

#include "core/theme/app_theme.h"

namespace app {

// A small round button with a drawn cross, for closing cards and panels.
class CloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 32;
    static constexpr QRgb kIconColor = AppTheme::kTextTertiary;
    static constexpr QRgb kHoverIconColor = AppTheme::kTextPrimary;

    explicit CloseButton(qreal iconSize, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kBoxSize, kBoxSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal iconSize_;
    bool hovering_ = false;
};

}  // namespace app
