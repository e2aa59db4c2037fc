/*
 * Turns calls about conversations, messages, uploads and public settings into HTTP requests and
 * reads the replies into models. A typical call builds a path and perhaps a JSON body or query,
 * awaits the request, and tests the reply's envelope of code, message and data before it touches
 * the data. Calls that return records insist on data being present, while the yes-or-no calls look
 * at the envelope's success alone. Nothing is kept between calls except the reference to the HTTP
 * client, so they can be made in any order.
 */
#include "features/im/services/im_api.h"

#include <QJsonArray>
#include <QVariantMap>
#include <algorithm>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "core/utils/diag_log.h"
#include "engine/state/provider_container.h"
#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app {

namespace {

// The dots are part of one flat key: isReadReceiptEnabled looks the whole name up directly, not as
// a path through nested objects.
const QString kConfigReadReceipt = QStringLiteral("im.read_receipt_enabled");

// The suffix brings its own leading slash, so id 42 with "/members/me" gives
// "/conversations/42/members/me"; without a suffix the path is the conversation itself.
QString conversationPath(qint64 id, const char* suffix = "") {
    return QStringLiteral("/conversations/") + QString::number(id) + QLatin1String(suffix);
}

QString messagePath(qint64 id, const char* suffix = "") {
    return QStringLiteral("/messages/") + QString::number(id) + QLatin1String(suffix);
}

void log(const QString& line) {
    diagLog(QLatin1String(ImApi::kLogTag), line);
}

// |data| as a list of records built by |fromJson|.
template <class T>
QList<T> recordList(const QJsonValue& data, T (*fromJson)(const QJsonObject&)) {
    if (!data.isArray()) throw ResponseFormatError(QStringLiteral("\"data\" is not a list"));
    QList<T> records;
    for (const QJsonValue& element : data.toArray()) {
        // One element that is not an object fails the whole call, rather than shortening the list
        // unnoticed.
        if (!element.isObject())
            throw JsonFormatError(QStringLiteral("data"), QStringLiteral("a list of objects"));
        records.append(fromJson(element.toObject()));
    }
    return records;
}

// Checks the type first because toObject() would turn any other value into an empty object and
// hide a malformed reply.
QJsonObject requireDataObject(const QJsonValue& data) {
    if (!data.isObject()) throw ResponseFormatError(QStringLiteral("\"data\" is not an object"));
    return data.toObject();
}

// Path and body are taken by value so that they live in the coroutine's own frame while it is
// suspended; the client is only referenced and must outlive the request.
QCoro::Task<ApiResponse<QJsonValue>> patchRequest(HttpClient& dio, QString path, QJsonValue body) {
    HttpRequestOptions options;
    options.method = "PATCH";
    options.path = std::move(path);
    options.json = std::move(body);
    const QJsonObject envelope = co_await detail::requestEnvelope(dio, std::move(options));
    co_return ApiResponse<QJsonValue>::fromJson(envelope);
}

// Results that carry data need it; yes-or-no results need only the code.
bool succeeded(const ApiResponse<QJsonValue>& reply) {
    // The has_value() half is what makes a later *reply.data() valid, so callers test this before
    // they dereference.
    return reply.code() == 0 && reply.data().has_value();
}
bool agreed(const ApiResponse<QJsonValue>& reply) {
    return reply.isSuccess();
}

}  // namespace

ImApi::ImApi(HttpClient& dio) : dio_(dio) {}

QCoro::Task<QList<ConversationModel>> ImApi::listConversations() {
    HttpClient& dio = dio_;
    log(QStringLiteral("listConversations sending"));
    const auto reply = co_await getRequest(dio, QStringLiteral("/conversations"));
    log(QStringLiteral("listConversations resp code=") + QString::number(reply.code()));
    // A refusal is an error, not an empty list: the list shown stays and says so.
    if (!succeeded(reply)) throw ApiException(reply.code(), reply.message());
    co_return recordList(*reply.data(), &ConversationModel::fromJson);
}

QCoro::Task<std::optional<ConversationModel>> ImApi::createConversation(int type,
                                                                        NewConversation options) {
    QJsonObject body{{QStringLiteral("type"), type}};
    // A direct conversation without a target, or a type that is neither direct nor group, is sent
    // with "type" alone.
    if (type == conversation_type::kDirect && options.targetUserId) {
        body.insert(QStringLiteral("target_user_id"), *options.targetUserId);
    } else if (type == conversation_type::kGroup) {
        // Both group fields are sent even when the caller left them out. Name "Ops" with ids 3 and
        // 8 adds "name":"Ops" and "member_ids":[3,8]; no options at all add "" and [].
        QJsonArray members;
        for (qint64 id : options.memberIds.value_or(QList<qint64>{})) members.append(id);
        body.insert(QStringLiteral("name"), options.name.value_or(QString()));
        body.insert(QStringLiteral("member_ids"), members);
    }
    const auto reply = co_await postRequest(dio_, QStringLiteral("/conversations"), body);
    // A refusal gives none, but an accepted reply whose data is not an object still throws, so
    // callers have to handle both.
    if (!succeeded(reply)) co_return std::nullopt;
    co_return ConversationModel::fromJson(requireDataObject(*reply.data()));
}

QCoro::Task<bool> ImApi::updateConversation(qint64 id, QString name) {
    const QJsonObject body{{QStringLiteral("name"), name}};
    const auto reply = co_await putRequest(dio_, conversationPath(id), body);
    co_return agreed(reply);
}

// Uses DELETE on the bare conversation path. The two calls below differ from it only in their
// suffix, so losing a suffix would turn leaving a conversation, or deleting it for oneself, into
// this request.
QCoro::Task<bool> ImApi::dissolveConversation(qint64 id) {
    co_return agreed(co_await deleteRequest(dio_, conversationPath(id)));
}

QCoro::Task<bool> ImApi::deleteConversationForMe(qint64 id) {
    co_return agreed(co_await deleteRequest(dio_, conversationPath(id, "/for-me")));
}

QCoro::Task<bool> ImApi::leaveConversation(qint64 id) {
    co_return agreed(co_await deleteRequest(dio_, conversationPath(id, "/members/me")));
}

QCoro::Task<QList<ConversationMemberModel>> ImApi::listMembers(qint64 id) {
    HttpClient& dio = dio_;
    const QString label = QStringLiteral("listMembers(") + QString::number(id) + u')';
    log(label + QStringLiteral(" sending"));
    const auto reply = co_await getRequest(dio, conversationPath(id, "/members"));
    log(label + QStringLiteral(" resp code=") + QString::number(reply.code()));
    // An empty list here would look like a conversation without members, so a refusal is thrown
    // instead.
    if (!succeeded(reply)) throw ApiException(reply.code(), reply.message());
    co_return recordList(*reply.data(), &ConversationMemberModel::fromJson);
}

QCoro::Task<bool> ImApi::setMuteAll(qint64 id, bool value) {
    // The flag travels as the number 1 or 0, not as a JSON boolean.
    const QJsonObject body{{QStringLiteral("mute_all"), value ? 1 : 0}};
    co_return agreed(co_await patchRequest(dio_, conversationPath(id, "/mute-all"), body));
}

QCoro::Task<ImMessageHistory> ImApi::listMessages(qint64 conversationId, int pageSize,
                                                  HistoryCursor cursor) {
    HttpClient& dio = dio_;
    // The page number stays 1 because the cursor's ids do the moving: to go back from a page whose
    // oldest message is 120, pass beforeId 120. With neither id set the query carries only the
    // page fields, and with both set both are sent.
    QVariantMap query{{QStringLiteral("page"), 1}, {QStringLiteral("page_size"), pageSize}};
    if (cursor.beforeId) query.insert(QStringLiteral("before_id"), *cursor.beforeId);
    if (cursor.afterId) query.insert(QStringLiteral("after_id"), *cursor.afterId);
    const QString label = QStringLiteral("listMessages(") + QString::number(conversationId) + u')';
    log(label + QStringLiteral(" sending, baseUrl=") + dio.baseUrl());
    const auto reply =
        co_await getRequest(dio, conversationPath(conversationId, "/messages"), {}, query);
    log(label + QStringLiteral(" resp code=") + QString::number(reply.code()));
    if (!succeeded(reply)) throw ApiException(reply.code(), reply.message());

    const QJsonObject data = requireDataObject(*reply.data());
    ImMessageHistory history;
    for (const QJsonValue& element : json_fields::readArray(data, QStringLiteral("list"))) {
        if (!element.isObject())
            throw JsonFormatError(QStringLiteral("list"), QStringLiteral("a list of objects"));
        history.messages.append(MessageModel::fromJson(element.toObject()));
    }
    history.total = json_fields::readInt(data, QStringLiteral("total"));
    // Callers append pages as they come, whatever order the server used; messages of the same
    // instant keep the order of their ids.
    std::sort(history.messages.begin(), history.messages.end(),
              [](const MessageModel& a, const MessageModel& b) {
                  // Messages with times 100, 90, 100 and ids 7, 9, 5 come out as ids 9, 5, 7.
                  // Comparing ids only when the times are equal keeps this a strict ordering,
                  // which std::sort requires.
                  return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.id < b.id;
              });
    co_return history;
}

QCoro::Task<bool> ImApi::deleteMessage(qint64 id) {
    co_return agreed(co_await deleteRequest(dio_, messagePath(id)));
}

QCoro::Task<bool> ImApi::revokeMessage(qint64 id) {
    co_return agreed(co_await postRequest(dio_, messagePath(id, "/revoke")));
}

QCoro::Task<ImUploadResult> ImApi::uploadFile(MultipartForm::File file) {
    MultipartForm form;
    form.addFile(QStringLiteral("file"), file.path, file.fileName, file.contentType);
    // upload() hands back the response itself, not a parsed envelope as the other request helpers
    // do, so the body's shape is checked and the envelope built here.
    const HttpResponse response =
        co_await dio_.upload(QStringLiteral("/files/upload"), std::move(form));
    if (!response.data.isObject())
        throw ResponseFormatError(QStringLiteral("the reply body is not a JSON object"));
    const auto reply = ApiResponse<QJsonValue>::fromJson(response.data.toObject());
    if (!succeeded(reply)) {
        throw ApiException(reply.code(), reply.message().isEmpty()
                                             ? tr(QStringLiteral("im.uploadFailed"))
                                             : errMessage(reply.code(), reply.message()));
    }
    using namespace json_fields;
    const QJsonObject data = requireDataObject(*reply.data());
    co_return ImUploadResult{
        .fileName = readText(data, QStringLiteral("file_name")),
        .fileSize = readInt(data, QStringLiteral("file_size")),
        .fileUrl = readText(data, QStringLiteral("file_url")),
        .thumbnailUrl = readText(data, QStringLiteral("thumbnail_url")),
    };
}

// A refusal becomes an empty object, so every setting then reads as missing. Transport errors and
// data of the wrong type still throw.
QCoro::Task<QJsonObject> ImApi::getPublicConfigs() {
    const auto reply = co_await getRequest(dio_, QStringLiteral("/configs/public"));
    if (!succeeded(reply)) co_return QJsonObject{};
    co_return requireDataObject(*reply.data());
}

QCoro::Task<bool> ImApi::isReadReceiptEnabled() {
    // An exception from the awaited task is rethrown at the co_await, so the await itself has to
    // stand inside the try.
    try {
        const QJsonObject configs = co_await getPublicConfigs();
        co_return isEnabledValue(configs.value(kConfigReadReceipt));
    } catch (...) {
        co_return false;
    }
}

// Matches exactly: true, 1, "1" and "true" are on, while 2, "TRUE", "1.0" and null are off. A
// missing key arrives as an undefined value and falls through to false.
bool ImApi::isEnabledValue(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() == 1.0;
    if (value.isString()) return value.toString() == u"1" || value.toString() == u"true";
    return false;
}

// ImApi holds the client by reference, so it has to be replaced together with it; watching the
// client's provider brings that about.
const engine::Provider<ImApi> imApiProvider{
    [](engine::Ref& ref) { return std::make_shared<ImApi>(ref.watch(dioProvider)); },
    {.name = QStringLiteral("imApi")}};

}  // namespace app
