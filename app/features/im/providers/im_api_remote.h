#pragma once

#include <functional>

#include "features/im/providers/im_remote.h"

namespace app {

// ImRemote over the application's ImApi. The API is looked up for every request, so that a client
// rebuilt for another server is picked up and a replaced one is never used.
class ImApiRemote final : public ImRemote {
public:
    using ApiSource = std::function<ImApi&()>;

    explicit ImApiRemote(ApiSource api);

    QCoro::Task<QList<ConversationModel>> listConversations() override;
    QCoro::Task<bool> deleteConversationForMe(qint64 id) override;
    QCoro::Task<QList<ConversationMemberModel>> listMembers(qint64 conversationId) override;
    QCoro::Task<ImMessageHistory> listMessages(qint64 conversationId, int pageSize,
                                               ImHistoryCursor cursor) override;
    QCoro::Task<bool> deleteMessage(qint64 id) override;
    QCoro::Task<bool> revokeMessage(qint64 id) override;
    QCoro::Task<bool> isReadReceiptEnabled() override;
    // The bytes go through a temporary file (written off the UI thread) that is removed afterwards.
    QCoro::Task<ImUploadResult> uploadFile(QByteArray bytes, QString fileName) override;
    QCoro::Task<ImUploadResult> uploadFileFromPath(QString path, QString fileName) override;

private:
    ApiSource api_;
};

}  // namespace app
