#pragma once

#include <QList>

#include "features/im/models/conversation_model.h"

namespace app {

class ActionMenu;

enum class ChatMenuItem { History, Settings, Delete };

// History always; settings for every conversation that is not direct (groups, meeting chats and
// type 0); delete always.
QList<ChatMenuItem> chatMenuItems(const ConversationModel& conversation);

// "history", "settings" or "delete".
QString chatMenuValue(ChatMenuItem item);
void addChatMenuEntries(ActionMenu& menu, const QList<ChatMenuItem>& items);

}  // namespace app
