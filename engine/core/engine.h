#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "engine/core/engine_project.h"

class QLibrary;
class QWidget;

namespace engine {

class LocalMessageHub;
class PluginRegistrar;

// One running application: its library, its messenger and its plug-ins. The host creates it
// through EngineViewController; the application reaches it through the pointer its entry gets.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(EngineProject project, QObject* parent = nullptr);
    ~Engine() override;

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The view the application fills; set by the view controller before plug-ins are registered.
    void setRootView(QWidget* rootView) { rootView_ = rootView; }

    // Loads the application library and calls its entry. Returns false (and sets errorString())
    // when the library or its entry cannot be used.
    bool run();
    QString errorString() const { return error_; }
    bool isRunning() const { return running_; }

    // The host's end and the application's end of the engine's messenger.
    BinaryMessenger* hostMessenger();
    BinaryMessenger* appMessenger();

    PluginRegistrar* registrarForPlugin(const std::string& pluginName);

    // Plug-in instances by name, set by the plug-ins' registration and read by the application.
    void setPlugin(const std::string& name, std::shared_ptr<QObject> instance);
    QObject* plugin(const std::string& name) const;
    template <typename T>
    T* plugin(const std::string& name) const {
        return qobject_cast<T*>(plugin(name));
    }

    const EngineProject& project() const { return project_; }
    const std::vector<std::string>& entrypointArguments() const {
        return project_.entrypointArguments;
    }
    // Absolute path of a file in the application's asset folder.
    QString assetPath(const QString& relative) const;

    QWidget* rootView() const { return rootView_; }
    // The top-level window that holds the root view.
    QWidget* hostWindow() const;

    // Called in reverse order of registration when the engine shuts down, before the plug-ins go.
    void addShutdownHook(std::function<void()> hook);

    // Re-reads the system fonts after the host reports a font change.
    void reloadSystemFonts();

    // The engine of this process that was created first (the main window's); null before.
    static Engine* primary();

signals:
    void fontsReloaded();

private:
    void shutdown();

    EngineProject project_;
    std::unique_ptr<LocalMessageHub> hub_;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
    std::map<std::string, std::shared_ptr<QObject>> plugins_;
    std::vector<std::function<void()>> shutdownHooks_;
    QPointer<QWidget> rootView_;
    std::unique_ptr<QLibrary> library_;
    QString error_;
    bool running_ = false;
};

// What a plug-in's registration entry receives: access to the engine it is registered on.
class PluginRegistrar {
public:
    PluginRegistrar(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    Engine* engine() const { return engine_; }
    BinaryMessenger* messenger() const { return engine_->hostMessenger(); }
    const std::string& name() const { return name_; }
    QWidget* view() const { return engine_->rootView(); }

private:
    Engine* engine_;
    std::string name_;
};

}  // namespace engine
