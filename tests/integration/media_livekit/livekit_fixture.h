#pragma once

#include "engine/media/fake/media_room_event_log.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/media_room.h"
#include "engine/media/video_sink.h"
#include "sfu_process.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

// Counts the frames of a track and keeps the size of the last; counts as shown at 1280x720.
class FrameProbe : public engine::media::VideoSink {
public:
    void onFrame(const engine::media::VideoFrame& frame) override {
        ++frames;
        size = frame.size();
    }
    QSize displaySize() const override { return {1280, 720}; }

    int frames = 0;
    QSize size;
};

// Clients, each with a media engine of its own (so that each has its own microphone), in one
// room of the test server.
class LiveKitFixture : public ::testing::Test {
protected:
    struct Client {
        std::unique_ptr<engine::media::LiveKitMediaEngine> engine;
        std::shared_ptr<engine::media::MediaRoom> room;
        std::unique_ptr<engine::media::MediaRoomEventLog> log;
        engine::media::LocalParticipant& local() const { return *room->localParticipant(); }
        ~Client();
    };

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A connected client; a silent synthetic microphone unless speaking.
    std::unique_ptr<Client> join(const QString& identity, bool speaking = false);
    std::unique_ptr<Client> makeClient(bool speaking = false);
    // The remote publication of identity named name in viewer's room, once it is there.
    static std::shared_ptr<engine::media::RemoteTrackPublication> waitForPublication(const Client& viewer,
                                                                                     const QString& identity,
                                                                                     const QString& name);

    // What the server holds of identity's tracks now: [{sid, name, kind, source, muted, layers}].
    QJsonArray tracksAtServer(const QString& identity) const;
    // The sids of the tracks the server forwards to identity now, sorted.
    QStringList subscriptionsAtServer(const QString& identity) const;
    // The layers of identity's track that reach the server now, sorted.
    QStringList layersAtServer(const QString& identity, const QString& trackName) const;

    static SfuProcess* sfu;
    QString room;
    // Whether clients made from now on honour the server's word on which layers are received.
    bool dynacast = false;
};
