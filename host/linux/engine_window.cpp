/*
 * Brings up the engine inside a host window and takes it down again. HostWindow::create() calls
 * onCreated(), which builds the controller, attaches its view, registers plug-ins, adds the
 * optional channels and then runs the application. Closing the window reaches onDestroying(), and
 * the destructor covers a window that was never closed. The channels are built on a messenger got
 * from the controller's engine, so both paths release them before the controller.
 */
#include "host/linux/engine_window.h"

#include <QDebug>
#include <QEvent>

#include "engine/core/engine.h"
#include "engine/core/engine_view_controller.h"
#include "engine/core/startup_trace.h"
#include "host/linux/audio_devices_channel.h"
#include "host/linux/register_plugins.h"
#include "host/linux/screenshot_channel.h"

namespace host {

EngineWindow::EngineWindow(engine::EngineProject project) : project_(std::move(project)) {}

EngineWindow::~EngineWindow() {
    screenshotChannel_.reset();
    audioChannel_.reset();
    controller_.reset();
}

engine::Engine* EngineWindow::engine() const {
    return controller_ ? controller_->engine() : nullptr;
}

bool EngineWindow::onCreated() {
    if (!HostWindow::onCreated()) return false;
    controller_ = std::make_unique<engine::EngineViewController>(width(), height(), project_);
    // The controller can exist without an engine or a view, so both are checked before use.
    if (!controller_->engine() || !controller_->view()) {
        qWarning().noquote() << "[Host] engine not created:" << controller_->errorString();
        return false;
    }
    engine::startupMark("engine created");
    attachContent(controller_->view());
    registerAllPlugins(controller_->engine());
    if (offersHostChannels_) {
        audioChannel_ = std::make_unique<AudioDevicesChannel>(controller_->engine()->hostMessenger());
        screenshotChannel_ = std::make_unique<ScreenshotChannel>(
            controller_->engine()->hostMessenger(), [this](bool on) { setRoundCorners(on); });
    }
    engine::startupMark("host channels ready");
    // Plug-ins and channels are registered before the application runs, so its first calls find
    // them.
    if (!controller_->run()) {
        qWarning().noquote() << "[Host] application not started:" << controller_->errorString();
        return false;
    }
    controller_->forceRedraw();
    return true;
}

void EngineWindow::onDestroying() {
    // The channels stop answering before the engine and the application go.
    audioChannel_.reset();
    screenshotChannel_.reset();
    controller_.reset();
}

bool EngineWindow::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // engine() is null before onCreated() and after closing, and font events can arrive at
        // either time.
        if (auto* e = engine()) e->reloadSystemFonts();
    }
    return HostWindow::event(event);
}

}  // namespace host
