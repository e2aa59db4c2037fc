#pragma once

// The registration entries of the native plug-ins, one per plug-in kind, with the names their
// registrars are asked for. On this embedding each entry only records on the engine that it
// was registered.

#include <functional>
#include <memory>

#include "host/win32/embedding/engine_embedding.h"

namespace embedding {

inline constexpr char kAudioPlaybackPlugin[] = "AudioPlaybackPlugin";
inline constexpr char kConnectivityPlugin[] = "ConnectivityPlugin";
inline constexpr char kSecondaryWindowsPlugin[] = "SecondaryWindowsPlugin";
inline constexpr char kFileSelectorPlugin[] = "FileSelectorPlugin";
inline constexpr char kWebRtcPlugin[] = "WebRtcPlugin";
inline constexpr char kMediaClientPlugin[] = "MediaClientPlugin";
inline constexpr char kVideoPlayerLibsPlugin[] = "VideoPlayerLibsPlugin";
inline constexpr char kVideoOutputPlugin[] = "VideoOutputPlugin";
inline constexpr char kPermissionPlugin[] = "PermissionPlugin";
inline constexpr char kScreenGeometryPlugin[] = "ScreenGeometryPlugin";
inline constexpr char kSqliteLibsPlugin[] = "SqliteLibsPlugin";
inline constexpr char kTrayPlugin[] = "TrayPlugin";
inline constexpr char kSystemVolumePlugin[] = "SystemVolumePlugin";
inline constexpr char kWindowControlPlugin[] = "WindowControlPlugin";

void AudioPlaybackPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void ConnectivityPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void SecondaryWindowsPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void FileSelectorPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void WebRtcPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void MediaClientPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void VideoPlayerLibsPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void VideoOutputPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void PermissionPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void ScreenGeometryPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void SqliteLibsPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void TrayPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void SystemVolumePluginRegisterWithRegistrar(PluginRegistrar* registrar);
void WindowControlPluginRegisterWithRegistrar(PluginRegistrar* registrar);

// The secondary-window plug-in calls this back with the controller of every window it creates.
using WindowCreatedCallback = void (*)(EngineViewController* controller);
void SecondaryWindowsPluginSetWindowCreatedCallback(WindowCreatedCallback callback);

// Creates a secondary window's engine the way the plug-in does (start arguments "multi_window",
// the window id and its argument text) and hands it to the window-created callback.
std::unique_ptr<EngineViewController> SecondaryWindowsPluginCreateWindow(const EngineProject& project, int windowId,
                                                                         const std::string& argumentsJson);

}  // namespace embedding
