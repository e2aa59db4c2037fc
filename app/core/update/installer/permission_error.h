#pragma once

#include <string_view>

namespace app::installer {

// Failures that mean "run it with more rights" rather than a broken package or program.
class PermissionError {
public:
    static constexpr int kAccessDenied = 5;       // ERROR_ACCESS_DENIED
    static constexpr int kSharingViolation = 32;  // ERROR_SHARING_VIOLATION: file in use

    // |osCode| is the system's error code of a file-system failure, 0 when there is none.
    static bool matches(std::string_view text, int osCode);
};

}  // namespace app::installer
