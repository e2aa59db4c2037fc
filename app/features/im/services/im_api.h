#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/network/multipart_form.h"
#include "engine/state/provider.h"
#include "features/im/models/conversation_member_model.h"
#include "features/im/models/conversation_model.h"
#include "features/im/models/message_model.h"

namespace app {

class HttpClient;

// What a new conversation is created with (ImApi::createConversation).
struct ImNewConversation {
    std::optional<qint64> targetUserId{};      // for a one-to-one conversation (type 1)
    std::optional<QString> name{};             // for a group (type 2)
    std::optional<QList<qint64>> memberIds{};  // for a group (type 2)
};

// Where a history page starts (ImApi::listMessages).
struct ImHistoryCursor {
    std::optional<qint64> beforeId{};  // strictly older messages
    std::optional<qint64> afterId{};   // strictly newer messages
};

// One page of history, oldest first, with the server's total count.
struct ImMessageHistory {
    QList<MessageModel> messages;
    qint64 total = 0;
};

// What the server made of an uploaded file.
struct ImUploadResult {
    QString fileName;
    qint64 fileSize = 0;
    QString fileUrl;
    QString thumbnailUrl;
};

// The client of the server's instant-messaging endpoints, over the shared HTTP client (so every
// call carries the bearer token and the refresh-and-retry behaviour). Each method is one request.
//
// Failures: transport failures and error statuses pass on as HttpRequestError, a body of the wrong
// shape as ResponseFormatError and a record of the wrong shape as JsonFormatError. A non-zero
// envelope code is not an error except for listMessages and uploadFile (ApiException): the other
// methods answer their neutral result (empty list, false, none, empty map). The yes-or-no methods
// answer true for code 0 whatever the data; the others need code 0 with data.
//
// Lifetime: a call keeps using the HTTP client it started with; the ImApi itself may go away while
// a call is in flight.
class ImApi {
public:
    static constexpr auto kLogTag = "API";

    using NewConversation = ImNewConversation;
    using HistoryCursor = ImHistoryCursor;
    using MessageHistory = ImMessageHistory;
    using UploadResult = ImUploadResult;

    explicit ImApi(HttpClient& dio);

    QCoro::Task<QList<ConversationModel>> listConversations();
    // Sends "type"; with type 1 "target_user_id" when given; with type 2 "name" (or "") and
    // "member_ids" (or []). None when the server refuses.
    QCoro::Task<std::optional<ConversationModel>> createConversation(int type,
                                                                     NewConversation options = {});
    QCoro::Task<bool> updateConversation(qint64 id, QString name);
    QCoro::Task<bool> dissolveConversation(qint64 id);
    QCoro::Task<bool> deleteConversationForMe(qint64 id);
    QCoro::Task<bool> leaveConversation(qint64 id);
    QCoro::Task<QList<ConversationMemberModel>> listMembers(qint64 id);
    QCoro::Task<bool> setMuteAll(qint64 id, bool value);

    // Always page 1 of |pageSize|, moved by the cursor; messages come back oldest first (by
    // creation time, then id). Throws ApiException with the envelope's code and message for a
    // non-zero code and for code 0 without data.
    QCoro::Task<MessageHistory> listMessages(qint64 conversationId, int pageSize,
                                             HistoryCursor cursor = {});
    QCoro::Task<bool> deleteMessage(qint64 id);
    QCoro::Task<bool> revokeMessage(qint64 id);

    // Sends |file| as the form's only field "file", streamed from disk. Throws ApiException when
    // the server refuses: its message is errMessage(code, message), or the "im.uploadFailed" text
    // when the server gave none.
    QCoro::Task<UploadResult> uploadFile(MultipartForm::File file);

    // The server's public configuration ("nav.im_enabled", "im.read_receipt_enabled", ...).
    QCoro::Task<QJsonObject> getPublicConfigs();
    // "im.read_receipt_enabled" is "1", "true", 1 or true. Never throws: any failure answers false.
    QCoro::Task<bool> isReadReceiptEnabled();

    // Whether a public-configuration value counts as on.
    static bool isEnabledValue(const QJsonValue& value);

private:
    HttpClient& dio_;
};

// A new ImApi around the current shared HTTP client; rebuilt whenever that client is.
extern const engine::Provider<ImApi> imApiProvider;

}  // namespace app
