#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/theme/app_theme.h"

namespace engine {
class WindowControl;
}

namespace app {

class TitleButton;

// The frameless window's own title bar: 36 high, white, the title on the left over a drag area,
// then the minimise, maximise/restore and close buttons.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kTitleInset = 14;
    static constexpr qreal kTitleFontSize = 12.5;
    static constexpr QRgb kTitleColor = AppTheme::kTextSecondary;
    static constexpr QRgb kButtonHover = AppTheme::kHoverFill;
    static constexpr QRgb kButtonHoverIcon = AppTheme::kTextPrimary;
    static constexpr QRgb kCloseHover = AppTheme::kCloseHover;
    static constexpr qreal kMinimizeIconSize = 16;
    static constexpr qreal kMaximizeIconSize = 15;
    static constexpr qreal kCloseIconSize = 18;

    // |onClose| replaces the close request sent through |window| when it is set.
    TitleBar(engine::WindowControl* window, QString title, std::function<void()> onClose,
             QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool isMaximized() const { return maximized_; }
    // Only the maximise button's icon depends on it.
    void setMaximized(bool maximized);

    TitleButton* minimizeButton() const { return minimize_; }
    TitleButton* maximizeButton() const { return maximize_; }
    TitleButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void toggleMaximized();
    void requestClose();

    QPointer<engine::WindowControl> window_;
    QString title_;
    std::function<void()> onClose_;
    bool maximized_ = false;
    bool dragArmed_ = false;
    TitleButton* minimize_;
    TitleButton* maximize_;
    TitleButton* close_;
};

}  // namespace app
