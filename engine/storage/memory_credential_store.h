#pragma once

#include "engine/storage/credential_store.h"

#include <QHash>

namespace engine {

// Keeps secrets in process memory only; for tests, and for runs where nothing may be persisted.
class MemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;
    bool isAvailable() const override { return available_; }
    QCoro::Task<bool> probe() override;
    QString lastError() const override { return lastError_; }

    // Simulates a machine without a credential back end: every call fails and stored secrets are hidden.
    void setAvailable(bool available) { available_ = available; }

private:
    bool failIfUnavailable();

    QHash<QString, QString> secrets_;
    bool available_ = true;
    QString lastError_;
};

}  // namespace engine
