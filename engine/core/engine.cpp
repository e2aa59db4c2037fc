/*
 * Loads an application library, calls its entry and holds the message hub, plug-ins and shutdown
 * hooks that the application uses while it runs. Plug-ins have to be set before run(), because the
 * entry may look them up at once. Destruction goes through shutdown(), which releases things in
 * dependency order.
 */
#include "engine/core/engine.h"

#include "engine/core/app_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

#include "engine/async/qt_task_runner.h"
#include "engine/channels/local_message_hub.h"

namespace engine {

namespace {
// Set by the first engine constructed and cleared when that engine dies. A second engine that
// already exists is not promoted; only one constructed afterwards takes the place.
Engine* gPrimary = nullptr;

// Anchors relative paths at the executable's folder, so the working directory has no influence.
// With the executable in /opt/app/bin, "../lib/app.so" becomes /opt/app/lib/app.so.
QString resolveAgainstExecutable(const std::string& path) {
    const QString p = QString::fromStdString(path);
    if (QFileInfo(p).isAbsolute()) return QDir::cleanPath(p);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/" + p);
}
}  // namespace

Engine::Engine(EngineProject project, QObject* parent)
    : QObject(parent),
      project_(std::move(project)),
      hub_(std::make_unique<LocalMessageHub>(qtTaskRunner(this))) {
    if (!gPrimary) gPrimary = this;
}

Engine::~Engine() {
    shutdown();
    if (gPrimary == this) gPrimary = nullptr;
}

Engine* Engine::primary() { return gPrimary; }

bool Engine::run() {
    const QString libPath = resolveAgainstExecutable(project_.appLibraryPath);
    library_ = std::make_unique<QLibrary>(libPath);
    if (!library_->load()) {
        error_ = QStringLiteral("cannot load the application library %1: %2")
                     .arg(libPath, library_->errorString());
        return false;
    }
    const std::string symbol = project_.entrypoint.empty() ? kDefaultEntrypoint : project_.entrypoint;
    // The cast cannot verify the signature; the library must export the symbol unmangled and with
    // the EngineAppEntry type.
    auto entry = reinterpret_cast<EngineAppEntry>(library_->resolve(symbol.c_str()));
    if (!entry) {
        error_ = QStringLiteral("the application library has no entry %1")
                     .arg(QString::fromStdString(symbol));
        return false;
    }
    // Set before the call so that isRunning() is already true for code inside the entry; a
    // non-zero result takes it back.
    running_ = true;
    const int rc = entry(this);
    if (rc != 0) {
        error_ = QStringLiteral("the application entry failed with %1").arg(rc);
        running_ = false;
        return false;
    }
    return true;
}

// Usable until shutdown() resets hub_, which happens after the plug-ins are released.
BinaryMessenger* Engine::hostMessenger() { return &hub_->hostSide(); }
BinaryMessenger* Engine::appMessenger() { return &hub_->appSide(); }

PluginRegistrar* Engine::registrarForPlugin(const std::string& pluginName) {
    // The first request for a name inserts an empty slot and fills it; later ones get the same
    // registrar, which the engine owns.
    auto& slot = registrars_[pluginName];
    if (!slot) slot = std::make_unique<PluginRegistrar>(this, pluginName);
    return slot.get();
}

void Engine::setPlugin(const std::string& name, std::shared_ptr<QObject> instance) {
    plugins_[name] = std::move(instance);
}

QObject* Engine::plugin(const std::string& name) const {
    auto it = plugins_.find(name);
    return it == plugins_.end() ? nullptr : it->second.get();
}

QString Engine::assetPath(const QString& relative) const {
    return resolveAgainstExecutable(project_.assetsPath) + "/" + relative;
}

QWidget* Engine::hostWindow() const { return rootView_ ? rootView_->window() : nullptr; }

void Engine::addShutdownHook(std::function<void()> hook) {
    shutdownHooks_.push_back(std::move(hook));
}

void Engine::reloadSystemFonts() {
    // Qt picks up new system fonts on its own; screens re-measure their texts on this signal.
    emit fontsReloaded();
}

void Engine::shutdown() {
    // Application state first (it may still use plug-ins), then the plug-ins, then the messenger.
    while (!shutdownHooks_.empty()) {
        // The hook leaves the list before it runs, so it may register another one, which the loop
        // then runs next. Taking from the back runs A, B, C as C, B, A.
        auto hook = std::move(shutdownHooks_.back());
        shutdownHooks_.pop_back();
        if (hook) hook();
    }
    running_ = false;
    plugins_.clear();
    registrars_.clear();
    hub_.reset();
    // The library stays mapped: objects it created may still be queued for deletion.
}

}  // namespace engine
