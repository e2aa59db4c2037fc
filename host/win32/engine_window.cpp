/*
 * Starts the engine once the window exists and ties plug-ins, channels and window messages to it.
 * Creation sets the secondary-window callback, starts the engine, registers the plug-ins, opens
 * the channels and finally attaches the view. While an engine is present, messages go to it first
 * and reach the base class when it gives no result. Teardown drops the channels before the
 * controller, because they work on its engine's messenger.
 */
#include "host/win32/engine_window.h"

#include "host/win32/audio_devices_channel.h"
#include "host/win32/embedding/plugin_registrations.h"
#include "host/win32/register_plugins.h"
#include "host/win32/screenshot_channel.h"

namespace host {

EngineWindow::EngineWindow(const embedding::EngineProject& project) : project_(project) {}

EngineWindow::~EngineWindow() {
    // Same order as in OnDestroying; pointers already reset there make these calls do nothing.
    screenshotChannel_.reset();
    audioChannel_.reset();
    controller_.reset();
}

bool EngineWindow::OnCreated() {
    if (!Win32Window::OnCreated()) return false;
    embedding::SecondaryWindowsPluginSetWindowCreatedCallback(&OnSecondaryWindowCreated);

    const RECT frame = ClientArea();
    // Reset first, as the assignment alone would build the new controller while the old one was
    // still alive.
    controller_.reset();
    controller_ = std::make_unique<embedding::EngineViewController>(frame.right - frame.left,
                                                                    frame.bottom - frame.top, project_);
    if (!controller_->engine() || !controller_->view()) return false;

    RegisterAllPlugins(controller_->engine());
    audioChannel_.reset();
    audioChannel_ = AudioDevicesChannel::Create(controller_->engine()->messenger());
    screenshotChannel_.reset();
    // The callback captures this, so the channel must not outlive the window.
    screenshotChannel_ = std::make_unique<ScreenshotChannel>(controller_->engine()->messenger(), [this](bool on) {
        SetRoundCornersFlag(on);
        ApplyRoundCorners();
    });
    AttachContent(controller_->view()->GetNativeWindow());
    controller_->ForceRedraw();
    return true;
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The controller is null until OnCreated builds it and again after OnDestroying.
    if (controller_ && controller_->engine()) {
        if (auto result = controller_->engine()->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
            return *result;
        }
    }
    // Reached only when the engine returned no result for the message; the base class still gets
    // it afterwards.
    if (message == WM_FONTCHANGE && controller_ && controller_->engine()) controller_->engine()->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void EngineWindow::OnDestroying() {
    // The channels stop answering and sending before the engine and the application go.
    audioChannel_.reset();
    screenshotChannel_.reset();
    controller_.reset();
}

void OnSecondaryWindowCreated(embedding::EngineViewController* controller) {
    if (controller && controller->engine()) RegisterAllPlugins(controller->engine());
}

}  // namespace host
