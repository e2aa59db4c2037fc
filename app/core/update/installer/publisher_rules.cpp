/*
 * Compares the signer of each executable in a package with the signer of the running program and
 * stops at the first mismatch, returning its reason.
 */
#include "core/update/installer/publisher_rules.h"

namespace app::installer {

bool PublisherRules::samePublisher(const SignerIdentity& running, const SignerIdentity& candidate) {
    // Two empty subjects do not count as the same publisher.
    return !running.subject.empty() && running.subject == candidate.subject;
}

std::optional<std::string> PublisherRules::refusal(const std::optional<SignerIdentity>& running,
                                                   const std::vector<SignatureCheck>& files) {
    if (!running || running->subject.empty()) {
        return "the running program carries no signature, so the package's publisher cannot be checked";
    }
    // Without this test an empty list would pass the loop below and be accepted with nothing
    // checked.
    if (files.empty()) return "the package holds no executable file";
    for (const SignatureCheck& check : files) {
        if (!check.trusted) return check.file + ": signature not trusted (" + check.trustError + ")";
        if (!check.signer) return check.file + ": no signer certificate";
        if (!samePublisher(*running, *check.signer)) {
            return check.file + ": signed by another publisher (" + check.signer->thumbprint + ")";
        }
    }
    return std::nullopt;
}

}  // namespace app::installer
