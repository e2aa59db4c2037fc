/*
 * Carries a choice of capture devices through three steps: register them, bind the resulting
 * channels to a meeting, save the choice. save runs the steps in that order, and an exception from
 * one ends the coroutine before the next. The channels from the registration reply are the link,
 * since binding needs the server's channel ids while the user's choice holds local device ids. The
 * three referenced services and this object must outlive a running call.
 */
#include "features/meeting/services/camera_source_registrar.h"

#include <QJsonArray>
#include <QSet>

#include "core/network/api_exception.h"
#include "core/network/api_response.h"
#include "core/settings/device_settings.h"
#include "features/meeting/services/camera_api.h"
#include "features/meeting/services/local_device_reporter.h"
#include "shared/models/json_format_error.h"

namespace app {

CameraSourceRegistrar::CameraSourceRegistrar(HttpClient& dio, CameraApi& cameras,
                                             DeviceSettings& settings)
    : dio_(dio), cameras_(cameras), settings_(settings) {}

// The lists are taken by value, so the coroutine has its own copies whatever happens to the
// caller's.
QCoro::Task<QList<CameraChannelItem>> CameraSourceRegistrar::registerLocal(QStringList ids,
                                                                          QStringList names,
                                                                          QStringList audioIds) {
    const auto body = LocalDeviceReporter::requestBody(ids, names, audioIds);
    // When the reporter yields no body, an empty "devices" array is sent, so the request is made
    // even then.
    const QJsonObject payload = body.value_or(QJsonObject{{QStringLiteral("devices"), QJsonArray()}});
    const auto reply = co_await postRequest(dio_, QString::fromLatin1(kRegisterPath), payload);
    if (reply.code() != 0 || !reply.data()) throw ApiException(reply.code(), reply.message());
    if (!reply.data()->isArray())
        throw JsonFormatError(QStringLiteral("data"), QStringLiteral("a list"));
    QList<CameraChannelItem> channels;
    for (const QJsonValue& element : reply.data()->toArray()) {
        if (!element.isObject())
            throw JsonFormatError(QStringLiteral("data"), QStringLiteral("a list of objects"));
        channels.append(CameraChannelItem::fromJson(element.toObject()));
    }
    co_return channels;
}

// The reply may hold channels other than the selected ones, so it is filtered by source type and
// local device id. With "a" and "b" selected, local-device channels 7 for "a", 7 again and 9 for
// "c" give just 7.
QList<qint64> CameraSourceRegistrar::boundChannelIds(const QList<CameraChannelItem>& channels,
                                                     const QStringList& selectedIds) {
    QList<qint64> out;
    for (const CameraChannelItem& c : channels) {
        if (c.sourceType != camera_source_type::kLocalDevice || c.localDeviceId.isEmpty() ||
            !selectedIds.contains(c.localDeviceId) || out.contains(c.id))
            continue;
        out.append(c.id);
    }
    return out;
}

// One matching channel is enough to go on: a selected device without a channel is left out
// silently, and the error comes only when none matches.
QCoro::Task<void> CameraSourceRegistrar::bind(qint64 meetingId, QList<CameraChannelItem> channels,
                                              QStringList selectedIds) {
    const QList<qint64> ids = boundChannelIds(channels, selectedIds);
    // Stops before any request, so an empty binding is never posted.
    if (ids.isEmpty()) throw CameraSourceError(QString::fromUtf8(kNoChannelMessage));
    if (!co_await cameras_.addMeetingCameras(meetingId, ids))
        throw CameraSourceError(QString::fromUtf8(kBindRefusedMessage));
}

QCoro::Task<void> CameraSourceRegistrar::save(qint64 meetingId, QStringList ids, QStringList names,
                                              QStringList audioIds) {
    const QList<CameraChannelItem> channels = co_await registerLocal(ids, names, audioIds);
    // Without a meeting the devices are still registered and saved, just not attached. ids serves
    // as the selection, so all devices registered here are candidates for binding.
    if (meetingId > 0) co_await bind(meetingId, channels, ids);
    co_await settings_.setMonitorSources(ids, names, audioIds);
}

}  // namespace app
