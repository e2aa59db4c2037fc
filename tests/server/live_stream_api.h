#pragma once

#include "rest_reply.h"
#include "rest_request.h"
#include "rest_router.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace testserver {

// Every meeting's live HLS stream: a short recorded loop (segments made at build time) offered as
// a sliding live playlist at /live/{id}/index.m3u8, so that players see a stream that never ends.
// Segment "s<n>.ts" of the playlist is file n modulo the loop's length; each wrap is marked as a
// discontinuity.
class LiveStreamApi {
public:
    static constexpr int kWindow = 3;  // segments listed at a time
    static constexpr auto kPlaylist = "index.m3u8";
    // Where the loop is read from unless told otherwise.
    static constexpr auto kDirEnv = "QUENLO_TEST_HLS_DIR";

    LiveStreamApi();

    void install(RestRouter& router);

    // The folder holding the loop's own playlist ("index.m3u8") and its segments.
    void setDir(const QString& dir);
    QString dir() const { return dir_; }
    // The loop's segments (file name, duration in seconds); empty when the folder has none.
    struct Segment {
        QString file;
        double seconds = 0;
    };
    QList<Segment> segments() const { return segments_; }

    // The live playlist at |elapsedMs| after the stream started.
    QByteArray livePlaylist(qint64 elapsedMs) const;

private:
    RestReply serve(const RestRequest& request) const;

    QString dir_;
    QList<Segment> segments_;
    double loopSeconds_ = 0;
    double targetSeconds_ = 0;
    QElapsedTimer started_;
};

}  // namespace testserver
