#pragma once

#include <QString>
#include <optional>

namespace app {

// The checks the change-password form runs before anything is sent; each gives the text key of the
// first rule that fails, or none.
class PasswordRules {
public:
    static constexpr int kMinLength = 8;  // UTF-16 code units

    static std::optional<QString> checkCurrent(const QString& text);
    // At least kMinLength long, with an ASCII letter and an ASCII digit.
    static std::optional<QString> checkNew(const QString& text);
    static std::optional<QString> checkConfirm(const QString& text, const QString& newPassword);
};

}  // namespace app
