#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app::installer {

// Who signed a file: the signer certificate's subject and issuer names (their encoded bytes) and
// its SHA-1 thumbprint, for the log.
struct SignerIdentity {
    std::string subject;
    std::string issuer;
    std::string thumbprint;
};

// The outcome of checking one executable file of the package.
struct SignatureCheck {
    std::string file;          // relative to the staging folder, for the log
    bool trusted = false;      // the system's trust verification accepted the signature
    std::string trustError;    // why not, when !trusted
    std::optional<SignerIdentity> signer;
};

// The package is installed only when every executable file in it is signed, the signature is
// trusted, and the signer is the publisher of the running program. The publisher is the
// certificate's subject: a renewed certificate keeps it, one of anybody else cannot carry it
// while the chain is trusted.
class PublisherRules {
public:
    static bool samePublisher(const SignerIdentity& running, const SignerIdentity& candidate);

    // None when the package may be installed, else the reason for the log.
    static std::optional<std::string> refusal(const std::optional<SignerIdentity>& running,
                                              const std::vector<SignatureCheck>& files);
};

}  // namespace app::installer
