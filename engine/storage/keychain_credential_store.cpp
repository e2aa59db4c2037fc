#include "engine/storage/keychain_credential_store.h"

#include <QCoroSignal>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace engine {

namespace {

// A keychain may show an unlock prompt, so allow for a person answering it; beyond that the back end is stuck.
constexpr std::chrono::milliseconds kJobTimeout = std::chrono::seconds(60);

const QString kProbeKey = QStringLiteral("availability-probe");

struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Errors that will not go away by asking again. On Linux a missing session bus or Secret Service comes back
// as OtherError, so that counts too until the back end has answered once.
bool meansNoBackend(QKeychain::Error error, bool backendHasAnswered) {
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
        return true;
    case QKeychain::OtherError:
        return !backendHasAnswered;
    default:
        return false;
    }
}

// Runs |job| without blocking: the keychain talks to its back end asynchronously and reports on the event loop.
QCoro::Task<JobResult> runJob(QKeychain::Job* job) {
    job->setInsecureFallback(false);
    // Deleted by hand once its results are read: the finished signal reaches this coroutine queued, and a
    // job that deleted itself first would take the connection with it.
    job->setAutoDelete(false);
    auto finished = qCoro(job, &QKeychain::Job::finished, kJobTimeout);
    job->start();
    const auto done = co_await std::move(finished);
    if (!done) {
        job->setAutoDelete(true);  // let it clean up whenever it does finish
        co_return JobResult{QKeychain::OtherError, QStringLiteral("The keychain did not answer in time"), {}};
    }
    JobResult result{job->error(), job->errorString(), {}};
    if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(job)) result.text = readJob->textData();
    job->deleteLater();
    co_return result;
}

}  // namespace

struct KeychainCredentialStore::State {
    QString service;
    bool available = true;
    bool backendHasAnswered = false;
    QString unavailableReason;
    QString lastError;

    // Returns false after recording the failure if the back end is already known to be missing.
    bool usable() {
        if (available) return true;
        lastError = unavailableReason;
        return false;
    }

    void recordSuccess() {
        backendHasAnswered = true;
        lastError.clear();
    }

    void recordFailure(const JobResult& result) {
        lastError = result.errorString.isEmpty() ? QStringLiteral("Keychain error %1").arg(int(result.error))
                                                 : result.errorString;
        if (meansNoBackend(result.error, backendHasAnswered)) {
            if (available) qWarning("Keychain unavailable: %s", qUtf8Printable(lastError));
            available = false;
            unavailableReason = lastError;
        }
    }
};

KeychainCredentialStore::KeychainCredentialStore(QString service) : state_(std::make_shared<State>()) {
    state_->service = std::move(service);
}

KeychainCredentialStore::~KeychainCredentialStore() = default;

const QString& KeychainCredentialStore::service() const { return state_->service; }

bool KeychainCredentialStore::isAvailable() const { return state_->available; }

QString KeychainCredentialStore::lastError() const { return state_->lastError; }

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    const std::shared_ptr<State> state = state_;
    if (!state->usable()) co_return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(state->service);
    job->setKey(key);
    const JobResult result = co_await runJob(job);
    if (result.error == QKeychain::NoError) {
        state->recordSuccess();
        co_return result.text;
    }
    if (result.error == QKeychain::EntryNotFound) {
        state->recordSuccess();
        co_return std::nullopt;
    }
    state->recordFailure(result);
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainCredentialStore::write(QString key, QString secret) {
    const std::shared_ptr<State> state = state_;
    if (!state->usable()) co_return false;
    auto* job = new QKeychain::WritePasswordJob(state->service);
    job->setKey(key);
    job->setTextData(secret);
    const JobResult result = co_await runJob(job);
    if (result.error != QKeychain::NoError) {
        state->recordFailure(result);
        co_return false;
    }
    state->recordSuccess();
    co_return true;
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString key) {
    const std::shared_ptr<State> state = state_;
    if (!state->usable()) co_return false;
    auto* job = new QKeychain::DeletePasswordJob(state->service);
    job->setKey(key);
    const JobResult result = co_await runJob(job);
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound) {
        state->recordFailure(result);
        co_return false;
    }
    state->recordSuccess();
    co_return true;
}

QCoro::Task<bool> KeychainCredentialStore::probe() {
    const std::shared_ptr<State> state = state_;
    auto* job = new QKeychain::ReadPasswordJob(state->service);
    job->setKey(kProbeKey);
    const JobResult result = co_await runJob(job);
    if (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound) {
        state->available = true;
        state->unavailableReason.clear();
        state->recordSuccess();
        co_return true;
    }
    state->recordFailure(result);
    co_return false;
}

}  // namespace engine
