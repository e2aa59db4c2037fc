#include "engine/storage/preference_store.h"

#include "engine/storage/preference_file.h"
#include "engine/storage/preference_write_error.h"
#include "engine/storage/private_files.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>
#include <coroutine>
#include <stdexcept>

namespace engine {

namespace {

const QString kFileName = QStringLiteral("preferences.json");

QCoro::Task<void> completedWrite() { co_return; }

QCoro::Task<void> rejectedWrite(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

}  // namespace

// The result of saving one revision, shared by the write task waiting for it and the flush that settles it.
struct PreferenceStore::WriteOutcome {
    quint64 revision = 0;
    bool settled = false;
    QString error;
    std::coroutine_handle<> continuation;

    struct Awaiter {
        WriteOutcome* outcome;
        bool await_ready() const noexcept { return outcome->settled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->continuation = handle; }
        void await_resume() const noexcept {}
    };
};

QString PreferenceStore::defaultFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) return {};
    return QDir(folder).filePath(kFileName);
}

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::open(QString filePath) {
    if (filePath.isEmpty()) {
        qWarning("No place for the preferences file; preferences are kept in memory only");
        co_return inMemory();
    }
    auto store = std::make_shared<PreferenceStore>(Passkey{}, std::move(filePath));
    // A first start has nothing to read: no worker needed, only the folder that the file and its
    // neighbours will be written to.
    const QFileInfo info(store->filePath_);
    if (!info.exists()) {
        private_files::makeFolder(info.absolutePath(), private_files::LinkAtFolder::followed);
        co_return store;
    }
    PreferenceFile::LoadResult loaded =
        co_await QtConcurrent::run(store->worker_.get(), &PreferenceFile::load, store->filePath_);
    store->values_ = std::move(loaded.values);
    store->fileUnread_ = loaded.unread;
    co_return store;
}

std::shared_ptr<PreferenceStore> PreferenceStore::inMemory() {
    return std::make_shared<PreferenceStore>(Passkey{}, QString());
}

PreferenceStore::PreferenceStore(Passkey, QString filePath) : filePath_(std::move(filePath)) {
    if (!isInMemory()) {
        worker_ = std::make_unique<QThreadPool>();
        // One thread: saves never overlap and always land in the order they were taken.
        worker_->setMaxThreadCount(1);
    }
}

PreferenceStore::~PreferenceStore() = default;

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    const QJsonValue value = values_.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
    const QJsonValue value = values_.value(key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
    const QJsonValue value = values_.value(key);
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
    const std::optional<double> number = getDouble(key);
    // 2^63 itself is out of range; every double below it that is whole converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    if (!number || std::trunc(*number) != *number || *number < -kLimit || *number >= kLimit) return std::nullopt;
    return static_cast<qint64>(*number);
}

bool PreferenceStore::contains(const QString& key) const { return values_.contains(key); }

QStringList PreferenceStore::keys() const { return values_.keys(); }

QCoro::Task<void> PreferenceStore::setString(const QString& key, const QString& value) {
    values_.insert(key, value);
    return commitChange();
}

QCoro::Task<void> PreferenceStore::setBool(const QString& key, bool value) {
    values_.insert(key, value);
    return commitChange();
}

QCoro::Task<void> PreferenceStore::setDouble(const QString& key, double value) {
    if (!std::isfinite(value)) {
        qWarning("Preference %s: refusing a non-finite number", qUtf8Printable(key));
        return rejectedWrite(std::make_exception_ptr(
            std::invalid_argument("a preference number must be finite: " + key.toStdString())));
    }
    values_.insert(key, value);
    return commitChange();
}

QCoro::Task<void> PreferenceStore::setInt(const QString& key, qint64 value) {
    return setDouble(key, static_cast<double>(value));
}

QCoro::Task<void> PreferenceStore::remove(const QString& key) {
    values_.remove(key);
    return commitChange();
}

QCoro::Task<void> PreferenceStore::clear() {
    values_ = {};
    return commitChange();
}

bool PreferenceStore::hasPendingWrites() const { return savedRevision_ < revision_; }

QCoro::Task<void> PreferenceStore::waitForPendingWrites() {
    if (!hasPendingWrites()) return completedWrite();
    auto outcome = std::make_shared<WriteOutcome>();
    outcome->revision = revision_;
    pending_.push_back(outcome);
    if (!flushing_) {
        // Nothing is running, so the last save failed: try again.
        needsFlush_ = true;
        startFlushing();
    }
    return awaitOutcome(std::move(outcome), filePath_);
}

QCoro::Task<void> PreferenceStore::commitChange() {
    ++revision_;
    if (isInMemory()) {
        savedRevision_ = revision_;
        return completedWrite();
    }
    auto outcome = std::make_shared<WriteOutcome>();
    outcome->revision = revision_;
    pending_.push_back(outcome);
    needsFlush_ = true;
    startFlushing();
    return awaitOutcome(std::move(outcome), filePath_);
}

void PreferenceStore::startFlushing() {
    if (flushing_) return;  // the running loop sees needsFlush_ and saves once more
    flushing_ = true;
    flushLoop();
}

QCoro::Task<void> PreferenceStore::flushLoop() {
    // Pending writes keep the store alive until their save has finished.
    const std::shared_ptr<PreferenceStore> self = shared_from_this();
    while (needsFlush_) {
        needsFlush_ = false;
        const quint64 revision = revision_;
        // Saving over a file that could not be read would drop every setting in it: this run's
        // changes stay in memory and the next start reads the file again.
        QString error =
            QStringLiteral("the file could not be read when it was opened; it is left as it is");
        if (!fileUnread_) {
            error = co_await QtConcurrent::run(worker_.get(), &PreferenceFile::save, filePath_,
                                               values_);
        }
        ++flushCount_;
        if (error.isEmpty()) {
            savedRevision_ = revision;
        } else {
            qWarning("Could not save preferences to %s: %s", qUtf8Printable(filePath_), qUtf8Printable(error));
        }
        settleUpTo(revision, error);
    }
    flushing_ = false;
}

void PreferenceStore::settleUpTo(quint64 revision, const QString& error) {
    while (!pending_.empty() && pending_.front()->revision <= revision) {
        const std::shared_ptr<WriteOutcome> outcome = std::move(pending_.front());
        pending_.pop_front();
        outcome->settled = true;
        outcome->error = error;
        if (outcome->continuation) {
            // Resume from the event loop rather than inside this loop, so that whatever the waiter does next
            // (another write, a nested event loop) cannot re-enter a flush that is still being wrapped up.
            QTimer::singleShot(0, [handle = outcome->continuation] { handle.resume(); });
        }
    }
}

QCoro::Task<void> PreferenceStore::awaitOutcome(std::shared_ptr<WriteOutcome> outcome, QString filePath) {
    co_await WriteOutcome::Awaiter{outcome.get()};
    if (!outcome->error.isEmpty()) throw PreferenceWriteError(std::move(filePath), outcome->error);
}

}  // namespace engine
