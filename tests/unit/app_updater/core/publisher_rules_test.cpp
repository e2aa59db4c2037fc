/*
 * Checks two decisions of the installer: whether a package's signatures allow it to be installed,
 * and whether a failure was a matter of access rights. The first compares the signer of each file
 * with that of the running program and returns a reason to refuse, or nothing if all is well.
 * Signatures are given as ready results, so no real certificate is needed.
 */
#include <gtest/gtest.h>

#include "core/update/installer/permission_error.h"
#include "core/update/installer/publisher_rules.h"

namespace {

using app::installer::PermissionError;
using app::installer::PublisherRules;
using app::installer::SignatureCheck;
using app::installer::SignerIdentity;

// The renewed identity shares only its subject with the publisher, the stranger only the second
// value. Together they show that the subject alone decides who the publisher is.
const SignerIdentity kPublisher{"CN=Tavrin Ltd,O=Tavrin Ltd,C=DE", "CN=Code CA 1", "AA11"};
const SignerIdentity kRenewed{"CN=Tavrin Ltd,O=Tavrin Ltd,C=DE", "CN=Code CA 2", "BB22"};
const SignerIdentity kStranger{"CN=Someone Else,O=Else,C=US", "CN=Code CA 1", "CC33"};

// Builds a check that passed, with an empty error text, for rows where only the signer matters.
SignatureCheck trusted(const char* file, const SignerIdentity& signer) { return {file, true, {}, signer}; }

struct RefusalCase {
    const char* label;
    std::optional<SignerIdentity> running;
    std::vector<SignatureCheck> files;
    const char* refusal;  // nullptr: installed
};

class PackagePublisher : public testing::TestWithParam<RefusalCase> {};

TEST_P(PackagePublisher, InstallsOnlyWhatTheRunningProgramsPublisherSigned) {
    const RefusalCase& c = GetParam();
    const auto refusal = PublisherRules::refusal(c.running, c.files);
    if (c.refusal) {
        // Has to stop the test on failure, because the next line reads the value.
        ASSERT_TRUE(refusal.has_value()) << c.label;
        EXPECT_EQ(*refusal, c.refusal) << c.label;
    } else {
        EXPECT_EQ(refusal, std::nullopt) << c.label;
    }
}

// One bad file refuses the whole package, and the reason names it. A file must be trusted, have a
// signer and match the publisher, each with its own message. The running program is judged as
// well: in the row with empty subjects both sides are equal, yet it is refused, so two missing
// identities never count as a match. An empty file list is refused too.
INSTANTIATE_TEST_SUITE_P(
    Table, PackagePublisher,
    testing::Values(
        RefusalCase{"all signed by the publisher", kPublisher,
                    {trusted("quenlo.exe", kPublisher), trusted("data\\app.so", kPublisher)}, nullptr},
        RefusalCase{"renewed certificate", kPublisher, {trusted("quenlo.exe", kRenewed)}, nullptr},
        RefusalCase{"foreign library", kPublisher,
                    {trusted("quenlo.exe", kPublisher), trusted("data\\app.so", kStranger)},
                    "data\\app.so: signed by another publisher (CC33)"},
        RefusalCase{"unsigned library", kPublisher,
                    {trusted("quenlo.exe", kPublisher), SignatureCheck{"x.dll", false, "not signed, 0x800B0100", {}}},
                    "x.dll: signature not trusted (not signed, 0x800B0100)"},
        RefusalCase{"trusted but no signer found", kPublisher, {SignatureCheck{"x.dll", true, {}, {}}},
                    "x.dll: no signer certificate"},
        RefusalCase{"unsigned running program", std::nullopt, {trusted("quenlo.exe", kPublisher)},
                    "the running program carries no signature, so the package's publisher cannot be checked"},
        RefusalCase{"running program with empty subject", SignerIdentity{}, {trusted("quenlo.exe", SignerIdentity{})},
                    "the running program carries no signature, so the package's publisher cannot be checked"},
        RefusalCase{"nothing to check", kPublisher, {}, "the package holds no executable file"}));

struct PermissionCase {
    const char* text;
    // With 0 the text alone has to decide.
    int osCode;
    bool permission;
};

class PermissionErrors : public testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionErrors, TellAccessProblemsFromOtherFailures) {
    EXPECT_EQ(PermissionError::matches(GetParam().text, GetParam().osCode), GetParam().permission) << GetParam().text;
}

// Either sign is enough: codes 5 and 32 match although "write failed" says nothing about access,
// and the first row matches by a phrase inside a longer message. The phrase is case-sensitive, as
// the last row shows.
INSTANTIATE_TEST_SUITE_P(Table, PermissionErrors,
                         testing::Values(PermissionCase{"CreateFile: Access is denied.", 0, true},
                                         PermissionCase{"\xE6\x8B\x92\xE7\xBB\x9D\xE8\xAE\xBF\xE9\x97\xAE\xE3\x80\x82", 0, true},
                                         PermissionCase{"write failed", 5, true},
                                         PermissionCase{"write failed", 32, true},
                                         PermissionCase{"disk full", 112, false},
                                         PermissionCase{"access is denied", 0, false}));

}  // namespace
