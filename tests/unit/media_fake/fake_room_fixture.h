/*
 * Gives media tests a fake hub and the means to put clients into one room of it. A client pairs a
 * room with a log that listens from the room's creation, so even events raised during connect()
 * are recorded.
 */
#pragma once

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/fake/media_room_event_log.h"
#include "engine/media/media_room.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>
#include <memory>

// Clients that meet in one fake hub, each with the log of its room's events.
class FakeRoomFixture : public ::testing::Test {
protected:
    static constexpr const char* kRoom = "meeting-7";
    static constexpr const char* kUrl = "ws://media.test:7880";

    // The log is built on a raw pointer to the room and declared after it, so it is destroyed
    // first.
    struct Client {
        std::shared_ptr<engine::media::MediaRoom> room;
        std::unique_ptr<engine::media::MediaRoomEventLog> log;
        engine::media::LocalParticipant& local() const { return *room->localParticipant(); }
    };

    Client makeClient(engine::media::RoomOptions options = {}) {
        Client c;
        c.room = hub.createRoom(options);
        c.log = std::make_unique<engine::media::MediaRoomEventLog>(c.room.get());
        return c;
    }

    Client join(const QString& identity, engine::media::ConnectOptions options = {}) {
        Client c = makeClient();
        // Blocks until the connect has finished, and a failed connect throws out of here.
        testing_support::await(c.room->connect(kUrl, hub.issueToken(kRoom, identity, identity.toUpper()), options));
        return c;
    }

    // The other side's view of a publication, found by the publication's name.
    static std::shared_ptr<engine::media::RemoteTrackPublication> remotePub(const Client& viewer,
                                                                            const QString& identity,
                                                                            const QString& name) {
        // Gives null both for an unknown participant and for a missing publication, so tests can
        // use it to check that something is gone.
        auto p = viewer.room->remoteParticipant(identity);
        if (!p) return nullptr;
        for (const auto& pub : p->remoteTrackPublications()) {
            if (pub->name() == name) return pub;
        }
        return nullptr;
    }

    // One hub per test object, so participants and injected failures do not carry over between
    // tests.
    engine::media::FakeMediaHub hub;
};
