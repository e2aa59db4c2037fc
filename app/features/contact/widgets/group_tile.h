#pragma once

#include "features/contact/widgets/tap_row.h"
#include "features/im/models/conversation_model.h"

namespace app {

// One group conversation on the contacts screen: badge, name and member count.
class GroupTile : public TapRow {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kAvatarSize = 40;

    explicit GroupTile(ConversationModel group, QWidget* parent = nullptr);

    const ConversationModel& group() const { return group_; }

private:
    ConversationModel group_;
};

}  // namespace app
