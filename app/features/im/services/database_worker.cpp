#include "features/im/services/database_worker.h"

#include <QSemaphore>

namespace app {

DatabaseWorker::DatabaseWorker(const QString& threadName) {
    thread_.setObjectName(threadName);
    context_ = new QObject();
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

DatabaseWorker::~DatabaseWorker() {
    // Queued after every job already posted, so all of them run before the thread stops.
    QMetaObject::invokeMethod(
        context_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

void DatabaseWorker::drain() {
    if (isWorkerThread()) return;
    QSemaphore done;
    QMetaObject::invokeMethod(
        context_, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}

}  // namespace app
