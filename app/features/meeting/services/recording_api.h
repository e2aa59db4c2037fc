#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include "engine/state/provider.h"
#include "features/meeting/models/recording_model.h"
#include "features/meeting/models/recording_share_model.h"

namespace app {

class HttpClient;

// One page of the recording list as the server reports it.
struct RecordingPage {
    QList<RecordingModel> items;
    qint64 total = 0;
};

// The client of the server's recording endpoints: the list, one recording, and sharing. Transport
// failures pass on as HttpRequestError; a "data" of the wrong shape as ResponseFormatError or
// JsonFormatError.
class RecordingApi {
public:
    static constexpr int kPageSize = 20;

    explicit RecordingApi(HttpClient& dio);

    // GET /recordings?page=&page_size=20[&mine=1], the first page being 1. Refused: ApiException
    // with the translated text, so that the list can tell a refusal from an empty list. Code 0
    // without data: an empty page.
    QCoro::Task<RecordingPage> listRecordings(bool mine, int page);
    // GET /recordings/{id}. Refused (also code 0 without data): ApiException, translated text.
    QCoro::Task<RecordingModel> getRecording(qint64 id);
    // POST /recordings/{id}/share with "notify_user_ids", "notify_group_ids" and "message", each
    // only when it has content. Refused as getRecording.
    QCoro::Task<RecordingShareModel> createShare(qint64 recordingId, QString message,
                                                 QList<qint64> groupIds, QList<qint64> userIds);

private:
    HttpClient& dio_;
};

// A new RecordingApi around the current shared HTTP client; rebuilt whenever that client is.
extern const engine::Provider<RecordingApi> recordingApiProvider;

}  // namespace app
