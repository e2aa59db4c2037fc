#pragma once

class QWidget;

namespace app {

// How the full-screen media pages (the image viewer, the video player) come and go.

// Pushes |page| onto the root navigator with a fade; without one (a window of its own) the page
// covers |context|'s window instead and deletes itself when closed.
void pushMediaPage(QWidget* page, QWidget* context);
// Pops |page| when it is the navigator's top page, else closes it when it was shown over a window.
void closeMediaPage(QWidget* page);

}  // namespace app
