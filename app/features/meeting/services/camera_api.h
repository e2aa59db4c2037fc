#pragma once

#include <QCoroTask>
#include <QList>

#include "engine/state/provider.h"
#include "features/meeting/models/camera_channel_item.h"
#include "features/meeting/models/camera_play_item.h"

namespace app {

class HttpClient;

// The client of the server's camera-source endpoints of a meeting, over the shared HTTP client.
// Transport failures pass on as HttpRequestError; a "data" of the wrong shape as
// ResponseFormatError or JsonFormatError.
class CameraApi {
public:
    static constexpr auto kLogTag = "CameraApi";
    static constexpr int kClientType = 2;  // this desktop client, as the play list asks

    explicit CameraApi(HttpClient& dio);

    // GET /meetings/{id}/camera-list?client_type=2, every element in the server's order.
    // Refused (also code 0 without data): ApiException with the server's code and message.
    QCoro::Task<QList<CameraPlayItem>> getCameraPlayList(qint64 meetingId);
    // POST /meetings/{id}/cameras {"channel_ids"}. Refused: false.
    QCoro::Task<bool> addMeetingCameras(qint64 meetingId, QList<qint64> channelIds);

private:
    HttpClient& dio_;
};

// A new CameraApi around the current shared HTTP client; rebuilt whenever that client is.
extern const engine::Provider<CameraApi> cameraApiProvider;

}  // namespace app
