/*
 * Checks the password fields one at a time; the order of the tests in each function decides which
 * error is reported when several apply.
 */
#include "features/profile/pages/password_rules.h"

namespace app {

namespace {

bool hasAsciiLetter(const QString& text) {
    // Accented letters and other scripts do not count, although they add to the length.
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    }
    return false;
}

bool hasAsciiDigit(const QString& text) {
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') return true;
    }
    return false;
}

}  // namespace

std::optional<QString> PasswordRules::checkCurrent(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("auth.currentPasswordEmpty");
    return std::nullopt;
}

std::optional<QString> PasswordRules::checkNew(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("auth.newPasswordEmpty");
    // "abc1" has 4 of the 8 units and stops here; "abcdefgh" passes and fails the next test for
    // lack of a digit.
    if (text.size() < kMinLength) return QStringLiteral("auth.passwordMinLength");
    if (!hasAsciiLetter(text) || !hasAsciiDigit(text)) return QStringLiteral("auth.passwordRequireAlnum");
    return std::nullopt;
}

std::optional<QString> PasswordRules::checkConfirm(const QString& text, const QString& newPassword) {
    if (text.isEmpty()) return QStringLiteral("auth.confirmPasswordEmpty");
    // Exact and case-sensitive; spaces are not trimmed.
    if (text != newPassword) return QStringLiteral("auth.passwordMismatch");
    return std::nullopt;
}

}  // namespace app
