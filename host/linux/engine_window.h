#pragma once

#include <memory>

#include "engine/core/engine_project.h"
#include "host/linux/host_window.h"

namespace engine {
class EngineViewController;
class Engine;
}

namespace host {

class AudioDevicesChannel;
class ScreenshotChannel;

// The main window: starts the engine on the project, hosts its view, registers the plug-ins and
// offers the host's own channels on this engine only.
class EngineWindow : public HostWindow {
    Q_OBJECT
public:
    explicit EngineWindow(engine::EngineProject project);
    ~EngineWindow() override;

    engine::Engine* engine() const;

    // A secondary window's engine gets the plug-ins but not the host's own channels; to be set
    // before create().
    void setOffersHostChannels(bool offers) { offersHostChannels_ = offers; }

protected:
    bool onCreated() override;
    void onDestroying() override;
    bool event(QEvent* event) override;

private:
    engine::EngineProject project_;
    std::unique_ptr<engine::EngineViewController> controller_;
    std::unique_ptr<AudioDevicesChannel> audioChannel_;
    std::unique_ptr<ScreenshotChannel> screenshotChannel_;
    bool offersHostChannels_ = true;
};

}  // namespace host
