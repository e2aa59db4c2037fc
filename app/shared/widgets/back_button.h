#pragma once

class QToolButton;
class QWidget;

namespace app {

// The arrow button at the left of a page's title bar ("backButton"); the page connects its click.
QToolButton* makeBackButton(QWidget* parent);

}  // namespace app
