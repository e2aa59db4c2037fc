#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QKeyEvent;
class QPainter;
class QWidget;

namespace app {

// What the custom-drawn rows, tiles and buttons do for the keyboard, the way QAbstractButton
// does: with a strong focus policy they take focus by Tab and click, Enter or Space taps the
// focused one, and a frame marks it.
class KeyboardTap {
public:
    static constexpr QRgb kFrameColor = 0xFF2F6BFF;       // on light surfaces
    static constexpr QRgb kLightFrameColor = 0xFFFFFFFF;  // on dark or primary surfaces
    static constexpr qreal kFrameWidth = 2;
    static constexpr qreal kFrameInset = 2;

    KeyboardTap() = delete;

    // Return, the keypad's Enter or Space, without Ctrl, Alt or Meta.
    static bool isTapKey(const QKeyEvent& event);
    // The context-menu key, or Shift+F10.
    static bool isMenuKey(const QKeyEvent& event);
    // Enter presses the focused button of |screen| as Space does: Qt's plain buttons take only
    // Space outside a dialog. A button that handles Enter itself keeps its own way.
    static void enterPressesButtons(QWidget* screen);
    // The same frame for a widget styled by a style sheet, which paints no focus of its own: a
    // rule for |selector| while it has the keyboard.
    static QString focusFrameSheet(const QString& selector,
                                   QColor color = QColor::fromRgba(kFrameColor));
    // The focus frame just inside |area|, its corners rounded by |radius|.
    static void paintFrame(QPainter& painter, const QRectF& area, qreal radius,
                           QColor color = QColor::fromRgba(kFrameColor));
};

}  // namespace app
