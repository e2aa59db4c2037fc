#pragma once

#include "meeting_store.h"
#include "rest_router.h"
#include "server_context.h"

namespace testserver {

class MeetingEvents;

// /meetings..., /recordings (start, stop, active) and the camera sources of a meeting.
class MeetingApi {
public:
    static constexpr int kDefaultPageSize = 20;
    static constexpr int kMaxPageSize = 200;
    static constexpr auto kMediaRoomPrefix = "meeting-";  // + the meeting id

    MeetingApi(ServerContext& context, MeetingStore& meetings, MeetingEvents& events)
        : context_(context), meetings_(meetings), events_(events) {}
    void install(RestRouter& router);

private:
    struct Access {
        Meeting* meeting = nullptr;
        RestReply failure;
    };
    // The meeting of "{id}"; with |hostOnly| only for its host, with |present| only for members in
    // it now (the host passes both).
    Access access(qint64 meetingId, qint64 userId, bool hostOnly, bool present = false);

    RestReply list(const RestRequest& request);
    RestReply create(const RestRequest& request);
    RestReply rename(const RestRequest& request);
    RestReply invite(const RestRequest& request);
    RestReply join(const RestRequest& request);
    RestReply participants(const RestRequest& request);
    RestReply leave(const RestRequest& request);
    RestReply forceEnd(const RestRequest& request);
    RestReply signins(const RestRequest& request);
    RestReply signin(const RestRequest& request);
    RestReply hlsUrl(const RestRequest& request);
    RestReply startRecording(const RestRequest& request);
    RestReply stopRecording(const RestRequest& request);
    RestReply activeRecording(const RestRequest& request);
    RestReply cameraList(const RestRequest& request);
    RestReply addCameras(const RestRequest& request);
    RestReply registerLocal(const RestRequest& request);

    ServerContext& context_;
    MeetingStore& meetings_;
    MeetingEvents& events_;
};

}  // namespace testserver
