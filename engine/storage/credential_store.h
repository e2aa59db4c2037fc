#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace engine {

// Where secrets (tokens, a remembered password) live; never the preference store.
// No call throws: a failure gives nullopt or false and lastError() says why.
class CredentialStore {
public:
    virtual ~CredentialStore();

    // nullopt both for a missing key (lastError() empty) and for a failure (lastError() set).
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString secret) = 0;
    // Removing a key that is not there succeeds.
    virtual QCoro::Task<bool> remove(QString key) = 0;

    // False once the back end is known to be missing; true while it is merely untried.
    virtual bool isAvailable() const = 0;
    // Asks the back end whether it works, e.g. before offering to remember a password.
    virtual QCoro::Task<bool> probe() = 0;

    // Why the last call failed; empty after a call that succeeded.
    virtual QString lastError() const = 0;
};

}  // namespace engine
