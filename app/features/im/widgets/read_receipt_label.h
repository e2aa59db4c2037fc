#pragma once

#include <QString>
#include <optional>

#include "features/im/models/message_model.h"

namespace app::read_receipt {

// What the receipt label of one bubble depends on.
struct LabelInput {
    bool receiptsEnabled = false;
    bool mine = false;
    bool isGroup = false;
    int readCount = 0;
    int othersCount = 0;  // 0 while the members are not loaded
};

// Whether |message| carries a label at all: receipts on, mine, delivered and not recalled. Only then
// are the counts of |input| read.
bool applies(const MessageModel& message, const LabelInput& input);

// "im.read"/"im.unread" in direct and meeting chats, "im.readCount" in groups, or nothing: for
// others' messages, pending, failed or recalled ones, with receipts off, and in a group whose
// members are not loaded.
std::optional<QString> label(const MessageModel& message, const LabelInput& input);

}  // namespace app::read_receipt
