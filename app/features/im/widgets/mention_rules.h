#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/im/models/conversation_member_model.h"

namespace app::mention {

// At most this many members are listed in the picker.
inline constexpr int kMaxCandidates = 30;

// A mention being typed: where its "@" is and the first word after it.
struct Trigger {
    int start = -1;
    QString query;
    friend bool operator==(const Trigger&, const Trigger&) = default;
};

// The mention the caret is in, if any: the last "@" before |caret| that does not follow a letter,
// digit, underscore or CJK ideograph (so an e-mail address opens nothing), with no space between
// it and the caret.
std::optional<Trigger> findTrigger(const QString& text, int caret);

// The input after choosing |name| for the mention at |start| with the caret at |caret|.
struct Insertion {
    QString text;
    int caret = 0;
};
Insertion insertMention(const QString& text, int start, int caret, const QString& name);

// The members other than |currentUserId|, in their order.
QList<ConversationMemberModel> candidates(const QList<ConversationMemberModel>& members,
                                          qint64 currentUserId);
// Those of |candidates| whose display name holds |query| (any case), at most kMaxCandidates.
QList<ConversationMemberModel> filter(const QList<ConversationMemberModel>& candidates,
                                      const QString& query);

// "im.roleOwner" for the owner, "im.roleMember" for a manager, nothing for the rest.
QString roleLabel(int role);

}  // namespace app::mention
