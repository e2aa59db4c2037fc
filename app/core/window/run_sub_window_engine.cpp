#include "core/window/run_sub_window_engine.h"

#include <QDebug>

namespace app {

QCoro::Task<void> runSubWindowEngine(engine::Engine* engine, QStringList args) {
    Q_UNUSED(engine);
    qInfo().noquote() << "[SubWindow] no secondary-window page to show for" << args.size() << "arguments";
    co_return;
}

}  // namespace app
