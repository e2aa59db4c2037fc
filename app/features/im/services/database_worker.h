#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace app {

// One thread for database work. Jobs run there one at a time, in the order they were posted; each
// job's result (or exception) comes back to the awaiting coroutine on the thread that awaits it, so
// callers on the UI thread never block. Whatever a job touches must be used only from jobs.
class DatabaseWorker {
public:
    explicit DatabaseWorker(const QString& threadName);
    // Runs every job posted so far, then stops the thread.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    template <class T>
    QFuture<T> post(std::function<T()> job) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(
            context_,
            [promise, job = std::move(job)] {
                try {
                    if constexpr (std::is_void_v<T>) {
                        job();
                    } else {
                        promise->addResult(job());
                    }
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }

    template <class T>
    QCoro::Task<T> run(std::function<T()> job) {
        co_return co_await post<T>(std::move(job));
    }

    // Blocks until every job posted so far has run (for shutdown and tests; never on the UI thread
    // during normal work).
    void drain();

    bool isWorkerThread() const { return QThread::currentThread() == &thread_; }

private:
    QThread thread_;
    QObject* context_ = nullptr;  // lives in thread_
};

}  // namespace app
