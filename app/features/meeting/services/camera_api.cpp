/*
 * Sends the camera requests of a meeting and turns the replies into models or a plain yes or no.
 * Reading the play list reports a refusal as an exception, while adding cameras folds it into the
 * returned bool. The HTTP client is held by reference and must outlive each request still running.
 */
#include "features/meeting/services/camera_api.h"

#include <QJsonArray>
#include <QVariantMap>

#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "engine/state/provider_container.h"
#include "shared/models/json_format_error.h"

namespace app {

namespace {

// The suffix brings its own slash: id 7 with "/cameras" gives "/meetings/7/cameras".
QString meetingPath(qint64 id, const char* suffix) {
    return QStringLiteral("/meetings/") + QString::number(id) + QLatin1String(suffix);
}

}  // namespace

CameraApi::CameraApi(HttpClient& dio) : dio_(dio) {}

QCoro::Task<QList<CameraPlayItem>> CameraApi::getCameraPlayList(qint64 meetingId) {
    const QVariantMap query{{QStringLiteral("client_type"), kClientType}};
    const auto reply = co_await getRequest(dio_, meetingPath(meetingId, "/camera-list"), {}, query);
    // Testing for data here as well is what makes the dereferences below valid.
    if (reply.code() != 0 || !reply.data()) throw ApiException(reply.code(), reply.message());
    if (!reply.data()->isArray())
        throw ResponseFormatError(QStringLiteral("\"data\" is not a list"));
    QList<CameraPlayItem> items;
    for (const QJsonValue& element : reply.data()->toArray()) {
        // One element of the wrong type fails the whole call; no partial list is returned. An
        // empty array is valid and gives an empty list.
        if (!element.isObject())
            throw JsonFormatError(QStringLiteral("data"), QStringLiteral("a list of objects"));
        items.append(CameraPlayItem::fromJson(element.toObject()));
    }
    co_return items;
}

// An empty channelIds is still posted, as an empty array; callers that want to avoid this must
// check first, as CameraSourceRegistrar::bind does.
QCoro::Task<bool> CameraApi::addMeetingCameras(qint64 meetingId, QList<qint64> channelIds) {
    QJsonArray ids;
    for (qint64 id : channelIds) ids.append(id);
    const QJsonObject body{{QStringLiteral("channel_ids"), ids}};
    co_return (co_await postRequest(dio_, meetingPath(meetingId, "/cameras"), body)).isSuccess();
}

const engine::Provider<CameraApi> cameraApiProvider{
    [](engine::Ref& ref) { return std::make_shared<CameraApi>(ref.watch(dioProvider)); },
    {.name = QStringLiteral("cameraApi")}};

}  // namespace app
