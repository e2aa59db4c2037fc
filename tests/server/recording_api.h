#pragma once

#include "meeting_store.h"
#include "rest_router.h"
#include "server_context.h"

namespace testserver {

// The recording list, one recording, sharing, and the recordings' media: a short MP4 and an HLS
// playlist made at build time, served without a token under kMediaPrefix.
class RecordingApi {
public:
    static constexpr int kDefaultPageSize = 20;
    static constexpr int kMaxPageSize = 200;
    static constexpr int kShareDays = 7;
    static constexpr auto kMediaPrefix = "/media/recordings/";
    static constexpr auto kFileName = "recording.mp4";
    static constexpr auto kPlaylistName = "hls/index.m3u8";

    RecordingApi(ServerContext& context, MeetingStore& meetings)
        : context_(context), meetings_(meetings) {}
    void install(RestRouter& router);

    // The folder the media files were made in; empty when this build made none.
    static QString mediaDir();
    // The server paths of the two media files.
    static QString fileUrl();
    static QString playlistUrl();

    // |count| completed, playable recordings of |meetingId| made by |createdBy|, the newest last.
    static void addPlayable(MeetingStore& meetings, qint64 meetingId, qint64 createdBy, int count);
    // Ends a running recording at |at| as a finished, playable file of this server's media, so
    // that the host's end page and the player have something to show.
    static void finish(Recording& r, const QDateTime& at);
    // The demo's recordings: playable ones of alice's and bob's meetings, one deleted.
    static void loadDemo(const OrgStore& store, MeetingStore& meetings);

    QJsonObject recordingJson(const Recording& r) const;

private:
    RestReply list(const RestRequest& request);
    RestReply detail(const RestRequest& request);
    RestReply share(const RestRequest& request);
    RestReply media(const RestRequest& request, const QString& folder);

    ServerContext& context_;
    MeetingStore& meetings_;
};

}  // namespace testserver
