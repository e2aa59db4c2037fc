#include "engine/async/qt_task_runner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>
#include <utility>

namespace engine {

TaskRunner qtTaskRunner(QObject* context) {
    if (!context) context = QCoreApplication::instance();
    // Tasks are queued on a receiver of our own that lives as long as any copy of the runner,
    // so posting from another thread never races with |context|'s destruction; whether
    // |context| still exists is checked when the task runs, on its own thread.
    auto* receiver = new QObject;
    if (context) receiver->moveToThread(context->thread());
    std::shared_ptr<QObject> shared(receiver, [](QObject* r) { r->deleteLater(); });
    QPointer<QObject> guard(context);
    return [shared, guard](std::function<void()> task) {
        QMetaObject::invokeMethod(
            shared.get(),
            [guard, task = std::move(task)]() {
                if (guard) task();
            },
            Qt::QueuedConnection);
    };
}

}  // namespace engine
