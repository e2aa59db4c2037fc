#include "features/im/widgets/mention_rules.h"

#include <QRegularExpression>

#include "core/i18n/i18n.h"

namespace app::mention {

namespace {

// Characters that make an "@" part of a word, as in an e-mail address.
bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           (u >= 0x4e00 && u <= 0x9fff);
}

}  // namespace

std::optional<Trigger> findTrigger(const QString& text, int caret) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    const QString prefix = text.left(caret);
    const int at = int(prefix.lastIndexOf(QLatin1Char('@')));
    if (at < 0) return std::nullopt;
    if (at > 0 && isWordChar(prefix.at(at - 1))) return std::nullopt;
    const QString query = prefix.mid(at + 1);
    // Only the word just before the caret is being typed: past a space (a picked mention, or
    // text after it) nothing opens, and choosing never replaces what was typed after it.
    static const QRegularExpression stop(QStringLiteral("[\\s@]"));
    if (stop.match(query).hasMatch()) return std::nullopt;
    return Trigger{.start = at, .query = query};
}

Insertion insertMention(const QString& text, int start, int caret, const QString& name) {
    const int tail = std::clamp(caret, start, int(text.size()));
    const QString head = text.left(start) + QLatin1Char('@') + name + QLatin1Char(' ');
    return {.text = head + text.mid(tail), .caret = int(head.size())};
}

QList<ConversationMemberModel> candidates(const QList<ConversationMemberModel>& members,
                                          qint64 currentUserId) {
    QList<ConversationMemberModel> out;
    for (const ConversationMemberModel& m : members) {
        if (m.userId != currentUserId) out.append(m);
    }
    return out;
}

QList<ConversationMemberModel> filter(const QList<ConversationMemberModel>& candidates,
                                      const QString& query) {
    const QString needle = query.toLower();
    QList<ConversationMemberModel> out;
    for (const ConversationMemberModel& m : candidates) {
        if (out.size() >= kMaxCandidates) break;
        if (needle.isEmpty() || m.displayName().toLower().contains(needle)) out.append(m);
    }
    return out;
}

QString roleLabel(int role) {
    if (role == member_role::kOwner) return app::tr(QStringLiteral("im.roleOwner"));
    if (role == member_role::kManager) return app::tr(QStringLiteral("im.roleMember"));
    return {};
}

}  // namespace app::mention
