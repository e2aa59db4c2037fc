/*
 * Builds the profile sheet's texts from plain values. What depends on the running app, such as the
 * resolved language or the text for an absent user, is passed in by the caller, so these functions
 * keep no state and can be called in any order.
 */
#include "features/profile/pages/profile_sheet_rules.h"

#include <QStringList>

namespace app::profile_sheet {

namespace {
constexpr auto kProductName = "Tavrin";
constexpr auto kSeparator = " \u00B7 ";
}  // namespace

QString currentLanguageLabel(AppLocale chosen, const QString& resolvedLanguage) {
    if (!chosen.isSystem()) return chosen.label();
    return AppLocale::fromCode(resolvedLanguage).label();
}

QString displayName(const std::optional<UserModel>& user, const QString& absent) {
    return user ? user->displayName() : absent;
}

QString departmentAndRole(const std::optional<UserModel>& user) {
    if (!user) return {};
    QStringList parts;
    // A missing department or an empty name adds no part, so the separator stands only between two
    // names: a role "Editor" without a department gives just "Editor".
    if (user->department && !user->department->name.isEmpty()) parts << user->department->name;
    if (user->role && !user->role->name.isEmpty()) parts << user->role->name;
    return parts.join(QString::fromUtf8(kSeparator));
}

QString versionSubtitle(const QString& version) {
    return version.isEmpty() ? QString() : QStringLiteral("v") + version;
}

QString footer(const QString& version) {
    return QLatin1String(kProductName) + QStringLiteral(" v") + version;
}

QString aboutVersionLine(const QString& version, const QString& buildNumber) {
    return QStringLiteral("v") + version + QStringLiteral(" (") + buildNumber + QStringLiteral(")");
}

}  // namespace app::profile_sheet
