// quenlo: the host program. Builds the engine project from "data", hands the command-line
// arguments (without the program path) to the application and runs the event loop.
#include <QApplication>
#include <fontconfig/fontconfig.h>

#include <thread>

#include "engine/core/engine_project.h"
#include "engine/core/startup_trace.h"
#include "host/linux/engine_window.h"
#ifdef QUENLO_WITH_LIVEKIT
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/scoped_media_engine.h"
#endif

namespace {
constexpr const char* kProjectFolder = "data";
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr const char* kSecondaryWindowArgument = "multi_window";
}  // namespace

int main(int argc, char** argv) {
    engine::startupMark("host main");
    // Fontconfig reads its configuration and font cache on first use, which is the first text the
    // UI thread lays out (30-60 ms). A thread of its own loads it meanwhile, off the first
    // window's path; fontconfig's set-up is thread-safe.
    std::thread([] { FcInit(); }).detach();
    QApplication qtApp(argc, argv);
    engine::startupMark("toolkit ready");
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setQuitOnLastWindowClosed(false);
#ifdef QUENLO_WITH_LIVEKIT
    // Meetings and calls get the real media client; it goes before QApplication does.
    const engine::media::ScopedMediaEngine mediaEngine(std::make_shared<engine::media::LiveKitMediaEngine>());
#endif

    engine::startupMark("media engine ready");
    engine::EngineProject project = engine::EngineProject::fromFolder(kProjectFolder);
    // QApplication may have consumed Qt's own options; what is left is the application's.
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) project.entrypointArguments.push_back(args[i].toStdString());

    auto window = std::make_unique<host::EngineWindow>(project);
    // A secondary window (started with "multi_window", the window id and its JSON arguments) runs
    // in a process of its own; the host's channels belong to the main window only.
    const bool secondary = !project.entrypointArguments.empty() &&
                           project.entrypointArguments.front() == kSecondaryWindowArgument;
    window->setOffersHostChannels(!secondary);
    if (!window->create(QStringLiteral("Tavrin"), QPoint(kOriginX, kOriginY), QSize(kWidth, kHeight))) {
        return 1;
    }
    window->setQuitWhenClosed(true);
    engine::startupMark("host window created");
    const int rc = QApplication::exec();
    window.reset();
    return rc == 0 ? 0 : rc;
}
