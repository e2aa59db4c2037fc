/*
 * Sends the recording requests and turns the JSON replies into models. Each call builds a path or
 * query, awaits the shared HTTP client and checks the reply code before it looks at the data.
 * getRecording() and createShare() share acceptedObject() for that check, while listRecordings()
 * does its own because a success without data is valid there. Nothing is cached between calls.
 */
#include "features/meeting/services/recording_api.h"

#include <QJsonArray>

#include "core/i18n/err_message.h"
#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "engine/state/provider_container.h"
#include "shared/models/json_format_error.h"

namespace app {

namespace {

using Reply = ApiResponse<QJsonValue>;

// recordingPath(7, "/share") gives "/recordings/7/share"; without a suffix it names the recording
// itself.
QString recordingPath(qint64 id, const char* suffix = "") {
    return QStringLiteral("/recordings/") + QString::number(id) + QLatin1String(suffix);
}

QJsonObject objectData(const QJsonValue& value) {
    if (!value.isObject()) throw ResponseFormatError(QStringLiteral("\"data\" is not an object"));
    return value.toObject();
}

// Code 0 with an object, or the refusal as ApiException with its shown text.
QJsonObject acceptedObject(const Reply& reply) {
    // A success without data is refused as well, so the exception can carry the success code.
    if (!reply.isSuccess() || !reply.data())
        throw ApiException(reply.code(), errMessage(reply.code(), reply.message()));
    return objectData(*reply.data());
}

// A missing or null number counts as 0, but any other kind throws with |key| in the error. A
// fraction is cut off, so 12.9 becomes 12.
qint64 wholeNumber(const QJsonValue& value, const QString& key) {
    if (value.isUndefined() || value.isNull()) return 0;
    if (!value.isDouble()) throw JsonFormatError(key, QStringLiteral("a number"));
    return static_cast<qint64>(value.toDouble());
}

// Order and duplicates are kept as the caller gave them.
QJsonArray ids(const QList<qint64>& values) {
    QJsonArray array;
    for (qint64 id : values) array.append(id);
    return array;
}

}  // namespace

// Only a reference to the client is stored, so the client must outlive this object and any call
// still awaiting a reply.
RecordingApi::RecordingApi(HttpClient& dio) : dio_(dio) {}

QCoro::Task<RecordingPage> RecordingApi::listRecordings(bool mine, int page) {
    // Built by hand: the query keeps this order, which a map would sort.
    HttpRequestOptions options;
    options.method = "GET";
    options.path = QStringLiteral("/recordings");
    options.query.addQueryItem(QStringLiteral("page"), QString::number(page));
    options.query.addQueryItem(QStringLiteral("page_size"), QString::number(kPageSize));
    if (mine) options.query.addQueryItem(QStringLiteral("mine"), QStringLiteral("1"));
    const QJsonObject body = co_await detail::requestEnvelope(dio_, std::move(options));
    const Reply reply = Reply::fromJson(body);
    // The code is checked apart from the data, so that a refusal throws while a success without
    // data falls through to the empty page below.
    if (!reply.isSuccess())
        throw ApiException(reply.code(), errMessage(reply.code(), reply.message()));
    RecordingPage result;
    if (!reply.data()) co_return result;
    const QJsonObject data = objectData(*reply.data());
    const QJsonValue list = data.value(QLatin1String("list"));
    // A missing or null list leaves the items empty and the total is still read. A single element
    // that is not an object fails the whole page, so a caller never gets part of one.
    if (!list.isUndefined() && !list.isNull()) {
        if (!list.isArray())
            throw JsonFormatError(QStringLiteral("list"), QStringLiteral("a list"));
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isObject())
                throw JsonFormatError(QStringLiteral("list"), QStringLiteral("a list of objects"));
            result.items.append(RecordingModel::fromJson(element.toObject()));
        }
    }
    result.total = wholeNumber(data.value(QLatin1String("total")), QStringLiteral("total"));
    co_return result;
}

QCoro::Task<RecordingModel> RecordingApi::getRecording(qint64 id) {
    const Reply reply = co_await getRequest(dio_, recordingPath(id));
    co_return RecordingModel::fromJson(acceptedObject(reply));
}

QCoro::Task<RecordingShareModel> RecordingApi::createShare(qint64 recordingId, QString message,
                                                           QList<qint64> groupIds,
                                                           QList<qint64> userIds) {
    QJsonObject body;
    // Empty values are left out rather than sent as empty lists or text; when all three are empty,
    // the request posts an empty object.
    if (!userIds.isEmpty()) body.insert(QStringLiteral("notify_user_ids"), ids(userIds));
    if (!groupIds.isEmpty()) body.insert(QStringLiteral("notify_group_ids"), ids(groupIds));
    if (!message.isEmpty()) body.insert(QStringLiteral("message"), message);
    const Reply reply = co_await postRequest(dio_, recordingPath(recordingId, "/share"), body);
    co_return RecordingShareModel::fromJson(acceptedObject(reply));
}

// Watching dioProvider, rather than reading it once, is what ties the lifetime of the API object
// to that of the client it refers to.
const engine::Provider<RecordingApi> recordingApiProvider{
    [](engine::Ref& ref) { return std::make_shared<RecordingApi>(ref.watch(dioProvider)); },
    {.name = QStringLiteral("recordingApi")}};

}  // namespace app
