/*
 * Either sign is enough: the access-denied wording in English or Chinese, or one of the two system
 * error codes.
 */
#include "core/update/installer/permission_error.h"

namespace app::installer {

bool PermissionError::matches(std::string_view text, int osCode) {
    return text.find("Access is denied") != std::string_view::npos ||
           text.find("\xE6\x8B\x92\xE7\xBB\x9D\xE8\xAE\xBF\xE9\x97\xAE") != std::string_view::npos ||  // 拒绝访问
           osCode == kAccessDenied || osCode == kSharingViolation;
}

}  // namespace app::installer
