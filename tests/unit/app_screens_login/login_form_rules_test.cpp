/*
 * Checks the sign-in form's rules as plain functions, with no window and no stores. One table
 * feeds texts to the field validators, a second applies a single tick to a pair of remember
 * options, and a last test covers the condition for starting a sign-in. Every row carries its
 * input and expected result, and its name becomes the test's suffix.
 */
#include <gtest/gtest.h>

#include "features/auth/pages/login_form_rules.h"

namespace app::login {
namespace {

struct FieldCase {
    const char* name;
    // A plain function pointer, so a row can name any free validator of this signature; an empty
    // optional means the text passes.
    std::optional<QString> (*validate)(const QString&);
    const char* text;
    const char* messageKey;  // nullptr: passes
};

class LoginValidationTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(LoginValidationTable, Validates) {
    const FieldCase& c = GetParam();
    const std::optional<QString> message = c.validate(QString::fromUtf8(c.text));
    if (!c.messageKey) {
        // The streamed text is evaluated only when the expectation fails, and then the optional
        // holds a value, so the dereference is valid.
        EXPECT_FALSE(message.has_value()) << message->toStdString();
    } else {
        // Without language packs a text shows as its key.
        EXPECT_EQ(message, QString::fromLatin1(c.messageKey));
    }
}

// Whitespace counts differently by field: three spaces are an empty address but a passing user
// name, and one space is a passing password.
INSTANTIATE_TEST_SUITE_P(
    Fields, LoginValidationTable,
    ::testing::Values(
        FieldCase{"addressEmpty", &validateServerAddress, "", "auth.serverAddressEmpty"},
        FieldCase{"addressSpaces", &validateServerAddress, "   ", "auth.serverAddressEmpty"},
        FieldCase{"addressTab", &validateServerAddress, "\t", "auth.serverAddressEmpty"},
        FieldCase{"addressHost", &validateServerAddress, "meet.example.com", nullptr},
        FieldCase{"addressPadded", &validateServerAddress, " 10.0.0.1:8080 ", nullptr},
        FieldCase{"usernameEmpty", &validateUsername, "", "auth.usernameEmpty"},
        FieldCase{"usernameSpaces", &validateUsername, "   ", nullptr},
        FieldCase{"usernameSet", &validateUsername, "alice", nullptr},
        FieldCase{"passwordEmpty", &validatePassword, "", "auth.passwordEmpty"},
        FieldCase{"passwordSpace", &validatePassword, " ", nullptr}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

struct RememberCase {
    const char* name;
    RememberChoice before;
    bool usernameTick;  // true: the user name option is clicked, false: the password option
    bool on;
    RememberChoice after;
};

class RememberTable : public ::testing::TestWithParam<RememberCase> {};

TEST_P(RememberTable, KeepsThePasswordUnderTheUserName) {
    const RememberCase& c = GetParam();
    // The flag picks the function to call, and the other option's old value comes in through the
    // earlier choice.
    const RememberChoice after = c.usernameTick ? withRememberUsername(c.before, c.on)
                                                : withRememberPassword(c.before, c.on);
    EXPECT_EQ(after, c.after);
}

// The rows keep one rule: the password is not remembered without the user name. Clearing the user
// name turns {true, true} into {false, false}, and ticking the password turns {false, false} into
// {true, true}.
INSTANTIATE_TEST_SUITE_P(
    Ticks, RememberTable,
    ::testing::Values(
        RememberCase{"usernameOffClearsBoth", {true, true}, true, false, {false, false}},
        RememberCase{"usernameOffAlone", {true, false}, true, false, {false, false}},
        RememberCase{"usernameOnKeepsPasswordOff", {false, false}, true, true, {true, false}},
        RememberCase{"passwordOnTicksUsername", {false, false}, false, true, {true, true}},
        RememberCase{"passwordOffKeepsUsername", {true, true}, false, false, {true, false}}),
    [](const ::testing::TestParamInfo<RememberCase>& info) {
        return std::string(info.param.name);
    });

TEST(SignInStart, OnlyWhileNoneRuns) {
    EXPECT_TRUE(canStartSignIn(false, false));
    EXPECT_FALSE(canStartSignIn(true, false));
    EXPECT_FALSE(canStartSignIn(false, true));
    EXPECT_FALSE(canStartSignIn(true, true));
}

}  // namespace
}  // namespace app::login
