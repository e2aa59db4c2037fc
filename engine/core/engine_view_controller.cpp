/*
 * Binds an engine and its view to one lifetime: the constructor checks that the library file
 * exists and creates both, and run() starts the application later. If the check fails, engineOk_
 * stays false, so the accessors return null and run() returns false with the constructor's error
 * kept.
 */
#include "engine/core/engine_view_controller.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QDir>

#include "engine/core/engine.h"
#include "engine/core/engine_view.h"

namespace engine {

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
    const QString lib = QString::fromStdString(project.appLibraryPath);
    const QString abs = QFileInfo(lib).isAbsolute()
                            ? lib
                            : QDir(QCoreApplication::applicationDirPath()).filePath(lib);
    if (!QFileInfo::exists(abs)) {
        error_ = QStringLiteral("application library not found: %1").arg(abs);
        return;
    }
    engine_ = std::make_unique<Engine>(project);
    view_ = new EngineView();
    view_->resize(width, height);
    engine_->setRootView(view_);
    engineOk_ = true;
}

EngineViewController::~EngineViewController() {
    // The engine goes first: the application's shutdown hooks may still touch their widgets.
    engine_.reset();
    // The QPointer is already null if a parent has deleted the view, and deleting null does
    // nothing.
    delete view_.data();
}

bool EngineViewController::run() {
    if (!engineOk_) return false;
    if (!engine_->run()) {
        error_ = engine_->errorString();
        return false;
    }
    return true;
}

void EngineViewController::forceRedraw() {
    if (view_) view_->update();
}

}  // namespace engine
