#pragma once

#include <QString>
#include <optional>

#include "core/i18n/app_locale.h"
#include "shared/models/user_model.h"

namespace app::profile_sheet {

// The language row's subtitle: the chosen language's own name, or for "system" the name of the
// language in use (|resolvedLanguage|, the translation engine's lang).
QString currentLanguageLabel(AppLocale chosen, const QString& resolvedLanguage);

// The name under the user's avatar: the display name, or |absent| without a user.
QString displayName(const std::optional<UserModel>& user, const QString& absent);
// The user card's second line: the department and role names that are not empty, joined by
// " · "; empty without a user.
QString departmentAndRole(const std::optional<UserModel>& user);

// The version row's subtitle ("v" + version; empty while unknown) and the footer.
QString versionSubtitle(const QString& version);
QString footer(const QString& version);
// The about dialog's version line: "v" + version + " (" + build + ")".
QString aboutVersionLine(const QString& version, const QString& buildNumber);

}  // namespace app::profile_sheet
