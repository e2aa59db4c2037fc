#pragma once

class QWidget;

namespace app {

// The 1 px line in the theme's divider colour between the panes of a wide layout.
QWidget* makeVerticalDivider(QWidget* parent);

}  // namespace app
