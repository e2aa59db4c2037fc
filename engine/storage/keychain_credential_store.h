#pragma once

#include "engine/storage/credential_store.h"

#include <memory>

namespace engine {

// Secrets in the platform's keychain (Secret Service on Linux, Keychain on macOS, Credential Manager on
// Windows) under one service name. Never falls back to storing secrets in a plain file.
//
// When the back end is missing or refuses access, the store remembers it and later calls fail at once;
// probe() asks again. Calls may outlive the store object.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service);
    ~KeychainCredentialStore() override;

    const QString& service() const;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;
    bool isAvailable() const override;
    QCoro::Task<bool> probe() override;
    QString lastError() const override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace engine
