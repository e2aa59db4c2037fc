#include <QByteArray>
#include <QtGlobal>

namespace {

// Runs before main() creates the application: a tray needs a windowing system, which the
// offscreen platform lacks, so this test uses the test display when there is one.
const bool kDisplayChosen = [] {
    const QByteArray display = qgetenv("QUENLO_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return true;
}();

}  // namespace
