/*
 * Derives the whole chat header from the conversation, its form and the mention flag, without
 * touching a widget.
 */
#include "features/im/pages/chat_header_content.h"

#include "core/i18n/i18n.h"

namespace app {

bool isMeetingChat(const ConversationModel& c) {
    return c.type == conversation_type::kMeetingChat && c.meetingId != 0;
}

ChatHeaderContent chatHeaderContent(const ConversationModel& c, bool embedded, bool hasAt) {
    const bool group = c.isGroup();
    const bool meeting = isMeetingChat(c);
    // Wins over all the rules below: neither a title nor a button is left.
    if (embedded && meeting)
        return {.bar = false, .title = {}, .mentionBadge = false, .subtitle = {},
                .callButtons = false, .moreButton = false};
    ChatHeaderContent out;
    out.title = c.displayName();
    out.mentionBadge = group && hasAt;
    // A group shows its member count in both forms; another chat has a subtitle only when
    // embedded.
    if (group)
        out.subtitle = app::tr(QStringLiteral("im.memberCount"), {c.memberCount});
    else if (embedded)
        out.subtitle = app::tr(QStringLiteral("im.online"));
    out.callButtons = !group && !meeting;
    out.moreButton = true;
    return out;
}

}  // namespace app
