// quenlo: the host program. Builds the engine project from "data", hands the command-line
// arguments (without the program path) to the application and runs the event loop.
#include <QApplication>

#include "engine/core/engine_project.h"
#include "host/linux/engine_window.h"

namespace {
constexpr const char* kProjectFolder = "data";
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 960;
constexpr int kHeight = 640;
}  // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setQuitOnLastWindowClosed(false);

    engine::EngineProject project = engine::EngineProject::fromFolder(kProjectFolder);
    // QApplication may have consumed Qt's own options; what is left is the application's.
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) project.entrypointArguments.push_back(args[i].toStdString());

    auto window = std::make_unique<host::EngineWindow>(project);
    if (!window->create(QStringLiteral("Tavrin"), QPoint(kOriginX, kOriginY), QSize(kWidth, kHeight))) {
        return 1;
    }
    window->setQuitWhenClosed(true);
    const int rc = QApplication::exec();
    window.reset();
    return rc == 0 ? 0 : rc;
}
