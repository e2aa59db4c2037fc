/*
 * Turns each call on a meeting endpoint into one HTTP request and the reply's envelope into a
 * typed result. accepted() judges the code and the presence of data first; only then do
 * dataObject() and dataArray() open the data, throwing when its shape is wrong. Each method maps a
 * refusal in its own way, to a refusal field, none, false or an ApiException, so callers must
 * handle the form of the method they use.
 */
#include "features/meeting/services/meeting_api.h"

#include <QJsonArray>
#include <QVariantMap>

#include "core/i18n/err_message.h"
#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "core/utils/diag_log.h"
#include "engine/state/provider_container.h"
#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app {

namespace {

using Reply = ApiResponse<QJsonValue>;

// The suffix brings its own leading slash: id 7 with "/join" gives "/meetings/7/join", and without
// a suffix "/meetings/7".
QString meetingPath(qint64 id, const char* suffix = "") {
    return QStringLiteral("/meetings/") + QString::number(id) + QLatin1String(suffix);
}

void log(const QString& line) {
    diagLog(QLatin1String(MeetingApi::kLogTag), line);
}

// The data check is what lets the helpers below dereference data(). A reply with code 0 but no
// data therefore counts as refused, with 0 as its refusal code.
bool accepted(const Reply& reply) {
    return reply.code() == 0 && reply.data().has_value();
}

MeetingApiRefusal refusalOf(const Reply& reply) {
    return MeetingApiRefusal{.code = reply.code(), .message = reply.message()};
}

// Requires that data() holds a value, since it is dereferenced unchecked: call accepted() or test
// data() before.
QJsonObject dataObject(const Reply& reply) {
    if (!reply.data()->isObject())
        throw ResponseFormatError(QStringLiteral("\"data\" is not an object"));
    return reply.data()->toObject();
}

QJsonArray dataArray(const Reply& reply) {
    if (!reply.data()->isArray())
        throw ResponseFormatError(QStringLiteral("\"data\" is not a list"));
    return reply.data()->toArray();
}

// One element that is not an object fails the whole list instead of being skipped; the key only
// tells the error where it was.
QJsonObject elementObject(const QJsonValue& element, const QString& key) {
    if (!element.isObject()) throw JsonFormatError(key, QStringLiteral("a list of objects"));
    return element.toObject();
}

// Code 0 with data, or the server's code and message as ApiException.
QJsonObject acceptedObject(const Reply& reply) {
    if (!accepted(reply)) throw ApiException(reply.code(), reply.message());
    return dataObject(reply);
}

}  // namespace

// Only a reference is kept, so the HTTP client must outlive this object and its running calls.
MeetingApi::MeetingApi(HttpClient& dio) : dio_(dio) {}

// The "Z" is plain text added at the end, so the conversion to UTC has to come first: 10:00 in a
// UTC+2 zone becomes 08:00:00.000Z.
QString MeetingApi::toRFC3339(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QCoro::Task<MeetingListReply> MeetingApi::listMeetings(int pageSize, int status) {
    // Only the first page is requested, so total can be larger than the number of meetings in
    // list.
    const QVariantMap query{{QStringLiteral("page"), 1},
                            {QStringLiteral("page_size"), pageSize},
                            {QStringLiteral("status"), status}};
    const Reply reply = co_await getRequest(dio_, QStringLiteral("/meetings"), {}, query);
    MeetingListReply page;
    if (!accepted(reply)) {
        log(QStringLiteral("listMeetings refused code=") + QString::number(reply.code()));
        page.refusal = refusalOf(reply);
        co_return page;
    }
    const QJsonObject data = dataObject(reply);
    for (const QJsonValue& element : json_fields::readArray(data, QStringLiteral("list")))
        page.list.append(MeetingModel::fromJson(elementObject(element, QStringLiteral("list"))));
    page.total = json_fields::readInt(data, QStringLiteral("total"));
    co_return page;
}

// The arguments are taken by value because the coroutine can still be running when the caller's
// own variables are gone.
QCoro::Task<MeetingModel> MeetingApi::createMeeting(int meetingType, QDateTime startAt,
                                                    QString title, MeetingCreateOptions options) {
    // Key order matters to nobody but keeps requests easy to compare in logs.
    QJsonObject body{{QStringLiteral("title"), title},
                     {QStringLiteral("start_at"), toRFC3339(startAt)},
                     {QStringLiteral("meeting_type"), meetingType}};
    if (options.endAt) body.insert(QStringLiteral("end_at"), toRFC3339(*options.endAt));
    // A password text with the flag off, or the flag without a text, leaves the field out and
    // raises no error.
    if (options.hasPassword && options.password && !options.password->isEmpty())
        body.insert(QStringLiteral("password"), *options.password);
    // Sent as the number 1, and left out altogether when recording is off.
    if (options.recording) body.insert(QStringLiteral("recording"), 1);
    const Reply reply = co_await postRequest(dio_, QStringLiteral("/meetings"), body);
    // For code 0 without data the exception carries code 0, so a catcher must not read a zero code
    // as success.
    if (!accepted(reply))
        throw ApiException(reply.code(), errMessage(reply.code(), reply.message()));
    co_return MeetingModel::fromJson(dataObject(reply));
}

QCoro::Task<bool> MeetingApi::inviteUsers(qint64 meetingId, QList<qint64> userIds) {
    // An empty user list is still sent, as an empty "user_ids" array.
    QJsonArray ids;
    for (qint64 id : userIds) ids.append(id);
    const QJsonObject body{{QStringLiteral("user_ids"), ids}};
    co_return (co_await postRequest(dio_, meetingPath(meetingId, "/invite"), body)).isSuccess();
}

QCoro::Task<std::optional<JoinMeetingResult>> MeetingApi::joinMeeting(
    qint64 meetingId, std::optional<QString> password) {
    QJsonObject body;
    if (password && !password->isEmpty()) body.insert(QStringLiteral("password"), *password);
    const Reply reply = co_await postRequest(dio_, meetingPath(meetingId, "/join"), body);
    if (!accepted(reply)) {
        // Every refusal gives the caller the same empty result, so the server's code survives only
        // in this log line.
        log(QStringLiteral("joinMeeting(") + QString::number(meetingId) +
            QStringLiteral(") refused code=") + QString::number(reply.code()));
        co_return std::nullopt;
    }
    co_return JoinMeetingResult::fromJson(dataObject(reply));
}

QCoro::Task<ParticipantListReply> MeetingApi::listParticipants(qint64 meetingId) {
    const Reply reply = co_await getRequest(dio_, meetingPath(meetingId, "/participants"));
    ParticipantListReply members;
    if (!accepted(reply)) {
        members.refusal = refusalOf(reply);
        co_return members;
    }
    // Here "data" is itself the list, while listMeetings finds its list under a key inside "data".
    for (const QJsonValue& element : dataArray(reply))
        members.participants.append(
            ParticipantModel::fromJson(elementObject(element, QStringLiteral("data"))));
    co_return members;
}

QCoro::Task<bool> MeetingApi::leaveMeeting(qint64 meetingId) {
    co_return (co_await postRequest(dio_, meetingPath(meetingId, "/leave"))).isSuccess();
}

QCoro::Task<bool> MeetingApi::forceEndMeeting(qint64 meetingId) {
    co_return (co_await postRequest(dio_, meetingPath(meetingId, "/force-end"))).isSuccess();
}

QCoro::Task<QList<QJsonObject>> MeetingApi::listSignins(qint64 meetingId) {
    const Reply reply = co_await getRequest(dio_, meetingPath(meetingId, "/signins"));
    if (!accepted(reply)) throw ApiException(reply.code(), reply.message());
    QList<QJsonObject> signins;
    for (const QJsonValue& element : dataArray(reply))
        signins.append(elementObject(element, QStringLiteral("data")));
    co_return signins;
}

QCoro::Task<SigninResult> MeetingApi::signin(qint64 meetingId) {
    const Reply reply = co_await postRequest(dio_, meetingPath(meetingId, "/signin"));
    if (!reply.isSuccess()) throw ApiException(reply.code(), reply.message());
    // Nothing of the data is kept, but data of another kind is a reply of the wrong shape.
    if (reply.data()) dataObject(reply);
    co_return SigninResult{};
}

QCoro::Task<QJsonObject> MeetingApi::startRecording(qint64 meetingId) {
    const QJsonObject body{{QStringLiteral("meeting_id"), meetingId}};
    co_return acceptedObject(co_await postRequest(dio_, QStringLiteral("/recordings"), body));
}

// Takes the id of the recording, not of the meeting; it comes from the object that startRecording
// or getActiveRecording returned.
QCoro::Task<QJsonObject> MeetingApi::stopRecording(qint64 recordingId) {
    const QString path =
        QStringLiteral("/recordings/") + QString::number(recordingId) + QStringLiteral("/stop");
    co_return acceptedObject(co_await postRequest(dio_, path));
}

QCoro::Task<std::optional<QJsonObject>> MeetingApi::getActiveRecording(qint64 meetingId) {
    const QVariantMap query{{QStringLiteral("meeting_id"), meetingId}};
    const Reply reply = co_await getRequest(dio_, QStringLiteral("/recordings/active"), {}, query);
    // A transport failure still throws, so an empty result means that the server did answer.
    if (!accepted(reply)) co_return std::nullopt;
    co_return dataObject(reply);
}

QCoro::Task<bool> MeetingApi::updateMeeting(qint64 meetingId, QString title) {
    const QJsonObject body{{QStringLiteral("title"), title}};
    co_return (co_await putRequest(dio_, meetingPath(meetingId), body)).isSuccess();
}

QCoro::Task<std::optional<QString>> MeetingApi::getHLSUrl(qint64 meetingId) {
    const Reply reply = co_await getRequest(dio_, meetingPath(meetingId, "/hls-url"));
    if (!accepted(reply)) co_return std::nullopt;
    const QJsonObject data = dataObject(reply);
    const QJsonValue url = data.value(QStringLiteral("hls_url"));
    // A missing key reads as undefined and an explicit null as null; both must be caught before
    // the text is read.
    if (url.isUndefined() || url.isNull()) co_return std::nullopt;
    co_return json_fields::readText(data, QStringLiteral("hls_url"));
}

// watch() ties this provider to dioProvider; a one-time read would leave MeetingApi holding a
// reference to a replaced client.
const engine::Provider<MeetingApi> meetingApiProvider{
    [](engine::Ref& ref) { return std::make_shared<MeetingApi>(ref.watch(dioProvider)); },
    {.name = QStringLiteral("meetingApi")}};

}  // namespace app
