#pragma once

#include <QProxyStyle>

namespace app {

// The application style: Fusion, with text fields painted the theme's way (filled, rounded, a thin
// grey outline, and the brand outline at 1.5 pixels while focused).
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    // The text fields' clear button is drawn here: Fusion would look it up in the desktop's icon
    // theme, a search through the icon folders on the UI thread for every field created.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace app
