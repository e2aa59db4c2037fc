#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

namespace app::profile_page {

// The avatar square's colours; a name always picks the same one.
inline constexpr QRgb kAvatarColors[] = {0xFF2563EB, 0xFF7C3AED, 0xFF059669,
                                         0xFFD97706, 0xFFDC2626, 0xFF0891B2};
inline constexpr int kAvatarColorCount = 6;

// The first user-perceived character of |name| (a whole emoji or a letter with its marks), or "?"
// for an empty name.
QString avatarInitial(const QString& name);
// A hash of the text alone (FNV-1a over UTF-8), so a name keeps its colour from run to run.
quint32 stableHash(const QString& text);
int avatarColorIndex(const QString& name);
QRgb avatarColor(const QString& name);

// The edit form's rules: the text key of the message to show, or none when the value passes.
std::optional<QString> validateName(const QString& text);
// "1" followed by exactly ten digits, after trimming.
std::optional<QString> validatePhone(const QString& text);

// The names the clear-history report lists: each conversation's name, or |unnamed| when empty.
QString failedConversationNames(const QStringList& names, const QString& unnamed);

}  // namespace app::profile_page
