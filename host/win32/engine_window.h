#pragma once

#include <memory>

#include "host/win32/embedding/engine_embedding.h"
#include "host/win32/win32_window.h"

namespace host {

class AudioDevicesChannel;
class ScreenshotChannel;

// The main window: starts the engine on the project, hosts its view, registers the plug-ins,
// offers the host's own channels on this engine only, and forwards window messages to it.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const embedding::EngineProject& project);
    ~EngineWindow() override;

    embedding::EngineViewController* controller() const { return controller_.get(); }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    embedding::EngineProject project_;
    std::unique_ptr<embedding::EngineViewController> controller_;
    std::unique_ptr<AudioDevicesChannel> audioChannel_;
    std::unique_ptr<ScreenshotChannel> screenshotChannel_;
};

// Handed to the secondary-window plug-in: a secondary engine gets the plug-ins, not the host's channels.
void OnSecondaryWindowCreated(embedding::EngineViewController* controller);

}  // namespace host
