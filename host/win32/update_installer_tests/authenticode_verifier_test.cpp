// Authenticode checks on fixtures signed at build time (make_signed_fixtures.sh). Under Wine the
// self-signed certificates are trusted only after the test adds them to the user's root store.
#include <windows.h>

#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "core/update/installer/publisher_rules.h"
#include "core/update/installer/win32/authenticode_verifier.h"

namespace {

using app::installer::AuthenticodeVerifier;
using app::installer::PublisherRules;
using app::installer::SignatureCheck;

std::string fixture(const char* name) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.resize(folder.rfind('\\'));
    return folder + "\\updater_fixtures\\" + name;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Adds a test certificate to the current user's root store; false when the store refuses.
bool trustCertificate(const char* name) {
    std::ifstream file(fixture(name), std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing file and an empty one look alike here: both give no bytes.
    if (der.empty()) return false;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root) return false;
    // Replacing an existing entry lets repeated runs add the same certificate without an error.
    const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE*>(der.data()),
                                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                        nullptr);
    CertCloseStore(root, 0);
    return added != FALSE;
}

// One signed fixture stands for the whole set: where it was not built, the tests are skipped
// instead of failing.
class AuthenticodeVerifierTest : public testing::Test {
protected:
    void SetUp() override {
        if (!exists(fixture("signed_a.exe"))) GTEST_SKIP() << "no signed fixtures (openssl or osslsigncode missing)";
    }
};

TEST_F(AuthenticodeVerifierTest, AnUnsignedLibraryIsRefused) {
    // The first argument is the file to open, the second the name that refusal messages show for
    // it.
    const SignatureCheck check = AuthenticodeVerifier::check(fixture("unsigned.dll"), "data\\app.so");
    EXPECT_FALSE(check.trusted);
    EXPECT_FALSE(check.signer.has_value());
    // The error text has to carry a status code in hexadecimal.
    EXPECT_NE(check.trustError.find("0x"), std::string::npos) << check.trustError;

    // Uses a signed file's signer as publisher, so the refusal must come from the unsigned library
    // and not from a missing publisher.
    const auto publisher = AuthenticodeVerifier::signerOf(fixture("signed_a.exe"));
    const auto refusal = PublisherRules::refusal(publisher, {AuthenticodeVerifier::check(fixture("unsigned.dll"), "data\\app.so")});
    ASSERT_TRUE(refusal.has_value());
    // rfind from position 0 matches only at the start, so the message has to begin with the shown
    // name.
    EXPECT_EQ(refusal->rfind("data\\app.so: signature not trusted (", 0), 0u) << *refusal;
}

// Compares two certificates of one publisher and one of another. No trust is set up here, as
// reading a signer is expected to work without it.
TEST_F(AuthenticodeVerifierTest, ReadsTheSignerAndTellsPublishersApart) {
    const auto a = AuthenticodeVerifier::signerOf(fixture("signed_a.exe"));
    const auto renewed = AuthenticodeVerifier::signerOf(fixture("signed_a_renewed.dll"));
    const auto b = AuthenticodeVerifier::signerOf(fixture("signed_b.dll"));
    ASSERT_TRUE(a && renewed && b);
    // A SHA-1 thumbprint has 20 bytes, which makes 40 hexadecimal digits.
    EXPECT_EQ(a->thumbprint.size(), 40u);
    // The renewed certificate differs in its thumbprint, so samePublisher cannot rest on the
    // thumbprint alone.
    EXPECT_NE(a->thumbprint, renewed->thumbprint);
    EXPECT_TRUE(PublisherRules::samePublisher(*a, *renewed));
    EXPECT_FALSE(PublisherRules::samePublisher(*a, *b));
    EXPECT_EQ(AuthenticodeVerifier::signerOf(fixture("unsigned.dll")), std::nullopt);
}

TEST_F(AuthenticodeVerifierTest, AnUnsignedRunningProgramCannotVouchForAnything) {
    // This test program itself is not signed.
    EXPECT_EQ(AuthenticodeVerifier::runningProgramSigner(), std::nullopt);
    // The offered file is signed, yet it must be refused: without a publisher of its own, the
    // running program has nothing to compare with.
    const auto refusal = PublisherRules::refusal(AuthenticodeVerifier::runningProgramSigner(),
                                                 {AuthenticodeVerifier::check(fixture("signed_a.exe"), "quenlo.exe")});
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("running program carries no signature"), std::string::npos);
}

// Passing takes two things: a trusted signature and the same publisher. The renewed file has both,
// while the foreign one is trusted but fails on the publisher.
TEST_F(AuthenticodeVerifierTest, OnceTrustedOnlyThePublishersOwnFilesPass) {
    ASSERT_TRUE(trustCertificate("publisher_a.cer"));
    ASSERT_TRUE(trustCertificate("publisher_a_renewed.cer"));
    ASSERT_TRUE(trustCertificate("publisher_b.cer"));
    const SignatureCheck program = AuthenticodeVerifier::check(fixture("signed_a.exe"), "quenlo.exe");
    // The store may accept the certificates without the system trusting the signature afterwards;
    // the rest would then prove nothing, so the test is skipped.
    if (!program.trusted) GTEST_SKIP() << "this system does not trust the test root: " << program.trustError;

    const auto publisher = AuthenticodeVerifier::signerOf(fixture("signed_a.exe"));
    const SignatureCheck renewed = AuthenticodeVerifier::check(fixture("signed_a_renewed.dll"), "data\\app.so");
    EXPECT_EQ(PublisherRules::refusal(publisher, {program, renewed}), std::nullopt);

    const SignatureCheck foreign = AuthenticodeVerifier::check(fixture("signed_b.dll"), "helper.dll");
    // Asserted first, so that the refusal below can stem only from the publisher and not from
    // missing trust.
    ASSERT_TRUE(foreign.trusted) << foreign.trustError;
    const auto refusal = PublisherRules::refusal(publisher, {program, foreign});
    ASSERT_TRUE(refusal.has_value());
    // The message has to name the foreign file, although the trusted program comes first in the
    // list.
    EXPECT_EQ(refusal->rfind("helper.dll: signed by another publisher (", 0), 0u) << *refusal;
}

}  // namespace
