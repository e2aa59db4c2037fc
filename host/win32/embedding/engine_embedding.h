#pragma once

// The UI engine's Windows embedding as the host program sees it: a view controller that
// creates an engine and a child view window, the engine's messenger and plug-in registrars,
// and the window-message, font and redraw hooks. The host depends on this header only.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "host/win32/embedding/engine_project.h"

namespace embedding {

class Engine;

// A plug-in's hook into the top-level window's messages: an answer takes the message.
using TopLevelWindowProcDelegate = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// What a plug-in's registration entry receives.
class PluginRegistrar {
public:
    PluginRegistrar(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}

    Engine* GetEngine() const { return engine_; }
    engine::BinaryMessenger* messenger() const;
    const std::string& name() const { return name_; }
    void RegisterTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate);

private:
    Engine* engine_;
    std::string name_;
};

// Gives out one registrar per plug-in name.
class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar* GetRegistrarForPlugin(const std::string& pluginName) = 0;
};

// The data the application library's entry receives.
struct AppStartInfo {
    engine::BinaryMessenger* messenger;  // the application's end
    const std::vector<std::string>* arguments;
};
using AppEntry = int (*)(const AppStartInfo* info);

// One running engine: its messenger (host end and application end), plug-ins and, when the
// project's library is present, the application.
class Engine : public PluginRegistry {
public:
    ~Engine() override;

    engine::BinaryMessenger* messenger();
    engine::BinaryMessenger* appMessenger();
    PluginRegistrar* GetRegistrarForPlugin(const std::string& pluginName) override;

    // Offers a top-level window message to the plug-ins' delegates, newest first.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void ReloadSystemFonts();
    int fontReloadCount() const { return fontReloads_; }

    bool hasApplication() const { return app_ != nullptr; }
    const std::vector<std::string>& entrypointArguments() const { return arguments_; }

    // Plug-ins call this from their registration entry.
    void RecordPluginRegistration(const std::string& pluginName);
    const std::vector<std::string>& registeredPlugins() const { return registeredPlugins_; }

    // Runs, newest first, at the start of the engine's shutdown while the messenger still works.
    void AddShutdownHook(std::function<void()> hook);

private:
    friend class EngineViewController;
    friend class PluginRegistrar;
    struct Runtime;

    Engine();
    // Loads the application library when it is there; false when it is there but unusable.
    bool Start(const EngineProject& project);

    std::unique_ptr<Runtime> runtime_;
    std::vector<std::pair<std::string, std::unique_ptr<PluginRegistrar>>> registrars_;
    std::vector<TopLevelWindowProcDelegate> windowProcDelegates_;
    std::vector<std::string> registeredPlugins_;
    std::vector<std::function<void()>> shutdownHooks_;
    std::vector<std::string> arguments_;
    HMODULE app_ = nullptr;
    int fontReloads_ = 0;
};

// The child window the engine draws into.
class EngineView {
public:
    explicit EngineView(HWND window) : window_(window) {}
    HWND GetNativeWindow() const { return window_; }

private:
    HWND window_;
};

// Creates the engine and its view of the given size (physical pixels) on a project;
// destroying it shuts the engine down and destroys the view window.
class EngineViewController {
public:
    EngineViewController(int width, int height, const EngineProject& project);
    ~EngineViewController();

    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    // Null when the engine or the view could not be created.
    Engine* engine() const { return engine_.get(); }
    EngineView* view() const { return view_.get(); }

    void ForceRedraw();
    int redrawCount() const { return redraws_; }

private:
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<EngineView> view_;
    int redraws_ = 0;
};

// The DPI of a monitor (96 when the system cannot tell).
UINT GetDpiForMonitor(HMONITOR monitor);

// Points the engine's own output streams at the process's current standard streams.
void ResyncOutputStreams();

}  // namespace embedding
