#pragma once

#include <QList>
#include <QWidget>

#include "features/im/models/conversation_member_model.h"

namespace app {

// Who has read one of my group messages and who has not, as it stood when opened.
class ReadReceiptSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr double kMaxWindowShare = 0.7;
    static constexpr int kAvatarSize = 32;

    ReadReceiptSheet(const QString& content, const QList<ConversationMemberModel>& readers,
                     const QList<ConversationMemberModel>& unreaders, QWidget* parent = nullptr);

    static void open(QWidget* context, const QString& content,
                     const QList<ConversationMemberModel>& readers,
                     const QList<ConversationMemberModel>& unreaders);
};

}  // namespace app
