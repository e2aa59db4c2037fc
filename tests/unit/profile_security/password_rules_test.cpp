/*
 * Runs the checks for the new, current and confirming password over sample inputs. A check returns
 * the text key of the fault it finds, or no value when the input passes, so no translation is
 * needed here.
 */
#include "features/profile/pages/password_rules.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// One fault is reported at a time, emptiness first and length before content: "abc1234" has a
// letter and a digit but only seven characters, so it fails on length.
TEST(PasswordRules, NewPasswordNeedsEightCharactersWithAnAsciiLetterAndDigit) {
    struct Case {
        QString text;
        std::optional<QString> fault;
    };
    const Case cases[] = {
        {"", "auth.newPasswordEmpty"},
        {"abc1234", "auth.passwordMinLength"},
        {"abcdefgh", "auth.passwordRequireAlnum"},
        {"12345678", "auth.passwordRequireAlnum"},
        {"abcd1234", std::nullopt},
        {"        1a", std::nullopt},  // not trimmed: spaces count
        {QString::fromUtf8("пароль12"), "auth.passwordRequireAlnum"},  // Cyrillic letters
        {QString::fromUtf8("abcdefg\u0661"), "auth.passwordRequireAlnum"},  // an Arabic-Indic digit
        {QString::fromUtf8("\U0001F600\U0001F600\U0001F600a1"), std::nullopt},  // 8 UTF-16 units
        {QString::fromUtf8("\U0001F600\U0001F600a1"), "auth.passwordMinLength"},
        {QString(200, 'x') + "9", std::nullopt},  // no upper limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordRules::checkNew(c.text), c.fault) << c.text.toStdString();
    }
}

// The current password is tested for emptiness alone, so a single space passes. The confirmation
// has to match exactly: a trailing space or another letter case is a mismatch, and an empty one
// has its own fault.
TEST(PasswordRules, CurrentAndConfirmation) {
    EXPECT_EQ(PasswordRules::checkCurrent(""), "auth.currentPasswordEmpty");
    EXPECT_EQ(PasswordRules::checkCurrent(" "), std::nullopt);
    struct Case {
        QString confirm;
        QString next;
        std::optional<QString> fault;
    };
    const Case cases[] = {
        {"", "abcd1234", "auth.confirmPasswordEmpty"},
        {"abcd1234 ", "abcd1234", "auth.passwordMismatch"},
        {"ABCD1234", "abcd1234", "auth.passwordMismatch"},
        {"abcd1234", "abcd1234", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordRules::checkConfirm(c.confirm, c.next), c.fault) << c.confirm.toStdString();
    }
}

}  // namespace
}  // namespace app
