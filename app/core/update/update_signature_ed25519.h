#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace app {

// The detached signature of an update package: Ed25519 over the package's bytes, made with the
// publisher's key. The signature file holds the 64 signature bytes, raw or in base64.
class UpdateSignatureEd25519 {
public:
    // None when |signature| is |publicKeyBase64|'s signature of |data|, else why not.
    static std::optional<QString> verify(const QByteArray& data, const QByteArray& signature,
                                         const QByteArray& publicKeyBase64);
};

}  // namespace app
