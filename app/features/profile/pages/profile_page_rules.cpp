/*
 * Works out the avatar's letter and colour, the edit form's checks and a joined name list from the
 * arguments alone, so equal input gives equal results.
 */
#include "features/profile/pages/profile_page_rules.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace app::profile_page {

QString avatarInitial(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The search starts at position 0, so the next boundary is the length of the first character
    // cluster in UTF-16 units; left(1) covers the case where none is found.
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? name.left(end) : name.left(1);
}

quint32 stableHash(const QString& text) {
    constexpr quint32 kOffsetBasis = 2166136261u;
    constexpr quint32 kPrime = 16777619u;
    quint32 hash = kOffsetBasis;
    for (const char byte : text.toUtf8()) {
        // Without the cast a signed char above 0x7F would be sign-extended and flip the upper 24
        // bits as well.
        hash ^= static_cast<quint8>(byte);
        hash *= kPrime;
    }
    return hash;
}

int avatarColorIndex(const QString& name) {
    // The modulo is taken while the hash is still unsigned, which keeps the index in 0 to 5.
    return static_cast<int>(stableHash(name) % kAvatarColorCount);
}

QRgb avatarColor(const QString& name) {
    return kAvatarColors[avatarColorIndex(name)];
}

std::optional<QString> validateName(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("profile.nameEmpty");
    return std::nullopt;
}

std::optional<QString> validatePhone(const QString& text) {
    static const QRegularExpression kPattern(QStringLiteral("^1[0-9]{10}$"));
    const QString phone = text.trimmed();
    if (phone.isEmpty()) return QStringLiteral("profile.phoneEmpty");
    if (!kPattern.match(phone).hasMatch()) return QStringLiteral("profile.phoneInvalid");
    return std::nullopt;
}

QString failedConversationNames(const QStringList& names, const QString& unnamed) {
    QStringList shown;
    for (const QString& name : names) shown << (name.isEmpty() ? unnamed : name);
    return shown.join(QStringLiteral(", "));
}

}  // namespace app::profile_page
