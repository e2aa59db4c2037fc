#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include "engine/state/provider.h"
#include "features/im/models/conversation_member_model.h"
#include "features/im/models/conversation_model.h"
#include "features/im/services/im_api.h"

namespace app {

// The server requests the conversation list and the chat states make, with ImApi's contracts (see
// ImApi for what raises and what answers a neutral result). The states go through this interface so
// that they can be driven by a scripted server in tests.
class ImRemote {
public:
    virtual ~ImRemote();

    virtual QCoro::Task<QList<ConversationModel>> listConversations() = 0;
    virtual QCoro::Task<bool> deleteConversationForMe(qint64 id) = 0;
    virtual QCoro::Task<QList<ConversationMemberModel>> listMembers(qint64 conversationId) = 0;
    virtual QCoro::Task<ImMessageHistory> listMessages(qint64 conversationId, int pageSize,
                                                       ImHistoryCursor cursor) = 0;
    virtual QCoro::Task<bool> deleteMessage(qint64 id) = 0;
    virtual QCoro::Task<bool> revokeMessage(qint64 id) = 0;
    virtual QCoro::Task<bool> isReadReceiptEnabled() = 0;
    // Uploads |bytes| as a file called |fileName|.
    virtual QCoro::Task<ImUploadResult> uploadFile(QByteArray bytes, QString fileName) = 0;
    // Uploads the file at |path| as |fileName|, streamed from disk. The default refuses: only a
    // remote that can stream offers it.
    virtual QCoro::Task<ImUploadResult> uploadFileFromPath(QString path, QString fileName);
};

// The run's ImRemote: ImApiRemote over imApiProvider.
extern const engine::Provider<ImRemote> imRemoteProvider;

}  // namespace app
