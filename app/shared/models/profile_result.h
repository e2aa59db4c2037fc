#pragma once

#include <QJsonObject>

#include "shared/models/user_model.h"

namespace app {

// The data of the profile reply. Its "department", "role" and "permissions" are checked for their
// shape but only the user is kept.
struct ProfileResult {
    UserModel user;

    // Throws JsonFormatError when "user" is missing or a member has the wrong JSON kind.
    static ProfileResult fromJson(const QJsonObject& json);
};

}  // namespace app
