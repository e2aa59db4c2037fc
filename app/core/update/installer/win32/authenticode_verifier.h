#pragma once

#include <optional>
#include <string>

#include "core/update/installer/publisher_rules.h"

namespace app::installer {

// Authenticode checks through the system's trust verification (WinVerifyTrust). Paths are UTF-8.
class AuthenticodeVerifier {
public:
    // Trust of the embedded signature and its signer; |name| is what the result calls the file.
    static SignatureCheck check(const std::string& path, const std::string& name);
    // The signer of the file's embedded signature, trusted or not; none when it has none.
    static std::optional<SignerIdentity> signerOf(const std::string& path);
    // The signer of the running program.
    static std::optional<SignerIdentity> runningProgramSigner();
};

}  // namespace app::installer
