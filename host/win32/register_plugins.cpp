/*
 * Connects the native plug-ins to one engine. For each plug-in it asks the registry for a
 * registrar under the plug-in's name and passes the result straight to the matching entry.
 * EngineWindow calls it for the main engine and OnSecondaryWindowCreated for a secondary one, so a
 * plug-in added here reaches both.
 */
#include "host/win32/register_plugins.h"

#include "host/win32/embedding/plugin_registrations.h"

namespace host {

// The registry must not be null; both callers test the engine first. Keep name and entry paired:
// the registrar is fetched by name, while the entry records its own.
void RegisterAllPlugins(embedding::PluginRegistry* registry) {
    using namespace embedding;
    AudioPlaybackPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kAudioPlaybackPlugin));
    ConnectivityPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kConnectivityPlugin));
    SecondaryWindowsPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kSecondaryWindowsPlugin));
    FileSelectorPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kFileSelectorPlugin));
    WebRtcPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kWebRtcPlugin));
    MediaClientPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kMediaClientPlugin));
    VideoPlayerLibsPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kVideoPlayerLibsPlugin));
    VideoOutputPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kVideoOutputPlugin));
    PermissionPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kPermissionPlugin));
    ScreenGeometryPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kScreenGeometryPlugin));
    SqliteLibsPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kSqliteLibsPlugin));
    TrayPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kTrayPlugin));
    SystemVolumePluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kSystemVolumePlugin));
    WindowControlPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin(kWindowControlPlugin));
}

}  // namespace host
