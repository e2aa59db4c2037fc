#pragma once

#include <QHash>
#include <QList>
#include <optional>

#include "features/im/providers/im_remote.h"

namespace app::testing {

// A scripted IM server: conversations, per-conversation history answered by the same cursor rules
// as the real server (or with a cursor ignored), and call logs.
class FakeImRemote final : public ImRemote {
public:
    struct HistoryCall {
        qint64 conversationId;
        int pageSize;
        ImHistoryCursor cursor;
    };

    QCoro::Task<QList<ConversationModel>> listConversations() override;
    QCoro::Task<bool> deleteConversationForMe(qint64 id) override;
    QCoro::Task<QList<ConversationMemberModel>> listMembers(qint64 conversationId) override;
    QCoro::Task<ImMessageHistory> listMessages(qint64 conversationId, int pageSize,
                                               ImHistoryCursor cursor) override;
    QCoro::Task<bool> deleteMessage(qint64 id) override;
    QCoro::Task<bool> revokeMessage(qint64 id) override;
    QCoro::Task<bool> isReadReceiptEnabled() override;
    QCoro::Task<ImUploadResult> uploadFile(QByteArray bytes, QString fileName) override;

    // Adds |count| text messages to |conversationId| with ids from |firstId| up, one second apart.
    void addHistory(qint64 conversationId, qint64 firstId, int count, qint64 senderId = 2);

    QList<ConversationModel> conversations;
    // While true, listConversations waits (the answer is the conversations at release time).
    bool holdConversations = false;
    bool failConversations = false;
    int conversationCalls = 0;
    bool deleteForMeResult = true;

    QHash<qint64, QList<MessageModel>> history;  // oldest first
    std::optional<qint64> totalOverride;
    bool ignoreBeforeId = false;
    bool ignoreAfterId = false;
    // The next history requests fail with ApiException (counted down).
    int failHistory = 0;
    QList<HistoryCall> historyCalls;

    QList<ConversationMemberModel> members;
    bool failMembers = false;
    bool receiptsEnabled = false;
    bool deleteResult = true;
    bool revokeResult = true;
    QList<qint64> deleted;
    QList<qint64> revoked;

    std::optional<ImUploadResult> uploadResult;  // none: the upload fails
    QList<QString> uploadedNames;
};

}  // namespace app::testing
