#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "core/storage/token_storage.h"
#include "engine/core/engine.h"
#include "engine/core/engine_view.h"
#include "engine/state/provider_scope.h"
#include "engine/window/window_control.h"
#include "main/main.h"

namespace app {
namespace {

// The debug-console lines printed while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture() { qInstallMessageHandler(previous_); }

    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }

    QtMessageHandler previous_ = nullptr;
};

// An engine as the host sets one up: a hidden top-level window holding the engine's view, with
// window control registered.
struct HostedEngine {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    engine::EngineView* view = new engine::EngineView();
    std::unique_ptr<engine::Engine> engine;

    explicit HostedEngine(std::vector<std::string> args) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        engine::EngineProject project;
        project.entrypointArguments = std::move(args);
        engine = std::make_unique<engine::Engine>(project);
        engine->setRootView(view);
        engine::WindowControl::registerWith(engine->registrarForPlugin(engine::WindowControl::kPluginName));
    }
    ~HostedEngine() {
        engine.reset();
        window.reset();
    }
    engine::WindowControl* control() const {
        return engine->plugin<engine::WindowControl>(engine::WindowControl::kPluginName);
    }
};

TEST(SecondaryWindowStartTest, MultiWindowRunsNothingOfTheMainWindowStartUp) {
    ConsoleCapture console;
    HostedEngine hosted({"multi_window", "3", R"({"page":"join"})"});

    EXPECT_EQ(app::main(hosted.engine.get()), 0);
    QTest::qWait(300);

    EXPECT_TRUE(ConsoleCapture::lines().contains(
        QStringLiteral(R"([Main] start arguments: multi_window | 3 | {"page":"join"} (3))")))
        << ConsoleCapture::lines().join('\n').toStdString();
    // The secondary window shapes and shows its own window; the main window's start-up (its
    // close guard, its session and its steps' log lines) never runs.
    EXPECT_FALSE(hosted.control()->isPreventClose());
    for (const QString& line : ConsoleCapture::lines()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Unhandled error"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("startMainWindow"))) << line.toStdString();
    }
}

}  // namespace
}  // namespace app
