#pragma once

#include <QAbstractButton>
#include <QColor>

#include "core/theme/theme_painter.h"

namespace app {

// One cell of a dialog's button row: its text centred at 15 px in |textColor|, bold or normal,
// shaded while hovered or pressed. |roundedCorners| follow the dialog's bottom corners.
class DialogButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    static constexpr int kTextSize = 15;

    DialogButton(const QString& text, QColor textColor, bool bold, QWidget* parent = nullptr);

    QColor textColor() const { return textColor_; }
    bool isBold() const { return bold_; }
    void setRoundedCorners(ThemePainter::Corners corners, qreal radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor textColor_;
    bool bold_;
    ThemePainter::Corners corners_;
    qreal radius_ = 0;
    bool hovering_ = false;
};

}  // namespace app
