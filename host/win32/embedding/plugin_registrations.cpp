/*
 * Records plug-in registrations on an engine and builds the engines of secondary windows. Each
 * registration entry passes its own fixed name to one shared helper, which reaches the engine
 * through the registrar. Window creation copies the project, replaces its start arguments, builds
 * a controller and reports it through a process-wide callback, so that callback has to be set
 * before the first window is created.
 */
#include "host/win32/embedding/plugin_registrations.h"

namespace embedding {
namespace {

constexpr int kSecondaryWindowWidth = 640;
constexpr int kSecondaryWindowHeight = 480;

// Shared by the whole process without a lock; a later setter call replaces it, and null turns the
// notice off.
WindowCreatedCallback gWindowCreated = nullptr;

// A null registrar, or one without an engine, is skipped silently.
void Record(PluginRegistrar* registrar, const char* name) {
    if (registrar && registrar->GetEngine()) registrar->GetEngine()->RecordPluginRegistration(name);
}

}  // namespace

void AudioPlaybackPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kAudioPlaybackPlugin); }
void ConnectivityPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kConnectivityPlugin); }
void SecondaryWindowsPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kSecondaryWindowsPlugin); }
void FileSelectorPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kFileSelectorPlugin); }
void WebRtcPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kWebRtcPlugin); }
void MediaClientPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kMediaClientPlugin); }
void VideoPlayerLibsPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kVideoPlayerLibsPlugin); }
void VideoOutputPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kVideoOutputPlugin); }
void PermissionPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kPermissionPlugin); }
void ScreenGeometryPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kScreenGeometryPlugin); }
void SqliteLibsPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kSqliteLibsPlugin); }
void TrayPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kTrayPlugin); }
void SystemVolumePluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kSystemVolumePlugin); }
void WindowControlPluginRegisterWithRegistrar(PluginRegistrar* r) { Record(r, kWindowControlPlugin); }

void SecondaryWindowsPluginSetWindowCreatedCallback(WindowCreatedCallback callback) { gWindowCreated = callback; }

std::unique_ptr<EngineViewController> SecondaryWindowsPluginCreateWindow(const EngineProject& project, int windowId,
                                                                         const std::string& argumentsJson) {
    EngineProject secondary = project;
    // Replaces the arguments copied from the given project: window 3 with "{}" starts with
    // "multi_window", "3" and "{}".
    secondary.entrypointArguments = {"multi_window", std::to_string(windowId), argumentsJson};
    auto controller = std::make_unique<EngineViewController>(kSecondaryWindowWidth, kSecondaryWindowHeight, secondary);
    // Without an engine the controller is still returned but not announced, so the caller has to
    // check engine(). The callback borrows the pointer; the caller owns it.
    if (controller->engine() && gWindowCreated) gWindowCreated(controller.get());
    return controller;
}

}  // namespace embedding
