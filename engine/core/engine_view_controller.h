#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "engine/core/engine_project.h"
#include "engine/core/engine_view.h"

namespace engine {

class Engine;

// Creates an engine and its view on a project; destroying the controller shuts the engine down.
// The view is created with the given size and has no parent until the host attaches it.
class EngineViewController {
public:
    EngineViewController(int width, int height, const EngineProject& project);
    ~EngineViewController();

    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    // Null when the engine or its view could not be created; see errorString().
    Engine* engine() const { return engineOk_ ? engine_.get() : nullptr; }
    EngineView* view() const { return engineOk_ ? view_ : nullptr; }
    QString errorString() const { return error_; }

    // Starts the application inside the view: to be called once the host has attached the view
    // and registered the plug-ins, so that the application finds them from its first line.
    bool run();

    void forceRedraw();

private:
    std::unique_ptr<Engine> engine_;
    QPointer<EngineView> view_;  // owned by its parent once attached, else by this object
    QString error_;
    bool engineOk_ = false;
};

}  // namespace engine
