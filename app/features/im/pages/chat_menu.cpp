/*
 * Decides which entries a conversation's menu has and adds them to the menu in that order. Each
 * entry carries the string of chatMenuValue, which comes back when the user chooses it. The chat
 * page compares the answer with the same function, so the strings are written in one place only.
 */
#include "features/im/pages/chat_menu.h"

#include "core/i18n/i18n.h"
#include "features/im/pages/action_menu.h"

namespace app {

QList<ChatMenuItem> chatMenuItems(const ConversationModel& c) {
    QList<ChatMenuItem> out{ChatMenuItem::History};
    if (c.type != conversation_type::kDirect) out << ChatMenuItem::Settings;
    out << ChatMenuItem::Delete;
    return out;
}

QString chatMenuValue(ChatMenuItem item) {
    switch (item) {
        case ChatMenuItem::History: return QStringLiteral("history");
        case ChatMenuItem::Settings: return QStringLiteral("settings");
        case ChatMenuItem::Delete: return QStringLiteral("delete");
    }
    // Reached only for a number outside the enum; the empty string matches no entry.
    return {};
}

void addChatMenuEntries(ActionMenu& menu, const QList<ChatMenuItem>& items) {
    for (ChatMenuItem item : items) {
        switch (item) {
            case ChatMenuItem::History:
                menu.addEntry(QStringLiteral("\u23F2"), app::tr(QStringLiteral("im.chatHistory")),
                              chatMenuValue(item));
                break;
            case ChatMenuItem::Settings:
                menu.addEntry(QStringLiteral("\u2699"), app::tr(QStringLiteral("im.groupSettings")),
                              chatMenuValue(item));
                break;
            case ChatMenuItem::Delete:
                // The last argument marks the entry as dangerous, as isDanger does for the message
                // menu.
                menu.addEntry(QStringLiteral("\u2716"),
                              app::tr(QStringLiteral("im.deleteConversation")),
                              chatMenuValue(item), true);
                break;
        }
    }
}

}  // namespace app
