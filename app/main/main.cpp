#include "main/main.h"

#include <QDebug>
#include <QLabel>
#include <QStringList>

#include "engine/core/engine.h"
#include "engine/core/engine_view.h"
#include "engine/window/window_control.h"

namespace app {

int main(engine::Engine* engine) {
    QStringList args;
    for (const auto& a : engine->entrypointArguments()) args << QString::fromStdString(a);
    qInfo().noquote() << "[Main] start arguments:" << args.join(QStringLiteral(" | "))
                      << QStringLiteral("(%1)").arg(args.size());

    auto* view = qobject_cast<engine::EngineView*>(engine->rootView());
    if (!view) return 1;
    auto* placeholder = new QLabel(QStringLiteral("Tavrin"));
    placeholder->setAlignment(Qt::AlignCenter);
    view->setContent(placeholder);

    if (auto* window = engine->plugin<engine::WindowControl>(engine::WindowControl::kPluginName)) {
        window->show();
    }
    return 0;
}

}  // namespace app
