/*
 * Styles a push button as a pill with a single style sheet, filled in once from the constructor's
 * colours.
 */
#include "features/meeting/widgets/room/drawer_action_button.h"

namespace app {

DrawerActionButton::DrawerActionButton(const QString& label, QColor color, QColor background,
                                       QWidget* parent)
    : QPushButton(label, parent) {
    setObjectName(QStringLiteral("drawerActionButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // The first arg call fills %1 and %2 together; each later one fills the lowest number left, so
    // their order matters. The radius, 24 / 2 = 12, makes the ends half circles.
    setStyleSheet(
        QStringLiteral(
            "#drawerActionButton{color:%1;background:%2;border:1px solid rgba(%3,%4,%5,%6);"
            "border-radius:%7px;padding:0 8px;font-size:%8px;}")
            .arg(color.name(), background.name())
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(kOutlineAlpha)
            .arg(kHeight / 2)
            .arg(kFontSize));
}

}  // namespace app
