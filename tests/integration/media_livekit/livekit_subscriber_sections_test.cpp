#include "engine/media/fake/media_room_event_log.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "tests/integration/media_livekit/scripted_signal_server.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <memory>
#include <vector>

using namespace engine::media;
using testing_support::waitUntil;

namespace {

// One media section of a subscriber offer: the track it sends, as "PA_x|TR_y".
struct Section {
    const char* mid;
    const char* stream;  // participant sid
    const char* track;   // track sid
    unsigned ssrc;
};

// A subscriber offer as the test server (pion) writes one: one bundled video section per track,
// each sending the track under the stream "<participant sid>|<track sid>".
std::string subscriberOffer(int version, const std::vector<Section>& sections) {
    std::string bundle;
    for (const auto& s : sections) bundle += std::string(" ") + s.mid;
    std::string sdp = "v=0\r\no=- 4215775240449105457 " + std::to_string(version) +
                      " IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                      "a=fingerprint:sha-256 "
                      "2F:3A:6B:81:0C:5E:92:D4:17:A8:3B:C6:E0:49:7F:12:AB:CD:EF:01:23:45:67:89:9A:"
                      "BC:DE:F0:11:22:33:44\r\n"
                      "a=group:BUNDLE" + bundle + "\r\n";
    for (const auto& s : sections) {
        const std::string msid = std::string(s.stream) + "|" + s.track + " " + s.track;
        const std::string ssrc = std::to_string(s.ssrc);
        sdp += "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\n"
               "a=setup:actpass\r\na=mid:" + std::string(s.mid) + "\r\n"
               "a=ice-ufrag:sfuUfragSfu\r\na=ice-pwd:sfuPasswordSfuPasswordSfu\r\n"
               "a=rtcp-mux\r\na=rtcp-rsize\r\na=rtpmap:96 VP8/90000\r\n"
               "a=rtcp-fb:96 nack\r\na=rtcp-fb:96 nack pli\r\n"
               "a=ssrc:" + ssrc + " cname:" + s.stream + "\r\n"
               "a=ssrc:" + ssrc + " msid:" + msid + "\r\n"
               "a=msid:" + msid + "\r\na=sendonly\r\n";
    }
    return sdp;
}

livekit::JoinResponse joinWithTwoCameras() {
    livekit::JoinResponse join;
    join.mutable_room()->set_name("sections");
    join.mutable_room()->set_sid("RM_sections");
    join.mutable_participant()->set_sid("PA_alice");
    join.mutable_participant()->set_identity("alice");
    for (const char* name : {"bob", "carol"}) {
        auto* p = join.add_other_participants();
        p->set_sid(std::string("PA_") + name);
        p->set_identity(name);
        p->set_version(1);
        auto* track = p->add_tracks();
        track->set_sid(std::string("TR_") + name);
        track->set_name("camera");
        track->set_type(livekit::VIDEO);
        track->set_source(livekit::CAMERA);
    }
    return join;
}

int answersSent(const ScriptedSignalServer& server) {
    int answers = 0;
    for (const auto& request : server.requests()) answers += request.has_answer() ? 1 : 0;
    return answers;
}

std::shared_ptr<MediaTrack> cameraOf(MediaRoom& room, const char* identity) {
    const auto participant = room.remoteParticipant(QString::fromLatin1(identity));
    if (!participant) return nullptr;
    for (const auto& pub : participant->remoteTrackPublications()) return pub->track();
    return nullptr;
}

}  // namespace

// The server may give a section whose track it took out to another track before the client
// answered the offer without it (pion reuses a section that is not sending yet): the section
// keeps receiving, under the other track's stream. The track it carries now is the one that plays
// there; the one it carried before plays only where the server sends it next.
TEST(LiveKitSubscriberSectionsTest, ASectionGivenToAnotherTrackPlaysThatTrack) {
    struct Case {
        const char* name;
        std::vector<Section> first;
        std::vector<Section> next;
        bool bobPlays;
        bool carolPlays;
        bool bobKeepsHisTrack;  // the same track object, never let go
        bool bobLetGo;          // his views heard that the track they had is gone
    };
    const std::vector<Section> bobOnly = {{"0", "PA_bob", "TR_bob", 1001}};
    const Case cases[] = {
        {"bob's section goes to carol, bob gets a new one", bobOnly,
         {{"0", "PA_carol", "TR_carol", 2001}, {"1", "PA_bob", "TR_bob", 1002}}, true, true, false, false},
        {"bob's section goes to carol, bob is not sent any more", bobOnly,
         {{"0", "PA_carol", "TR_carol", 2001}}, false, true, false, true},
        {"the same offer again", bobOnly, bobOnly, true, false, true, false},
        {"carol is added beside bob", bobOnly,
         {{"0", "PA_bob", "TR_bob", 1001}, {"1", "PA_carol", "TR_carol", 2001}}, true, true, true, false},
        // Both sections change hands in one offer: each plays the track it carries now.
        {"bob's and carol's sections are exchanged",
         {{"0", "PA_bob", "TR_bob", 1001}, {"1", "PA_carol", "TR_carol", 2001}},
         {{"0", "PA_carol", "TR_carol", 2002}, {"1", "PA_bob", "TR_bob", 1002}}, true, true, false, true},
    };
    LiveKitMediaEngine engine(scriptedClientOptions());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSignalServer server(joinWithTwoCameras());
        auto room = engine.createRoom();
        MediaRoomEventLog log(room.get());
        // The server offers no reachable media connection: the room stays joining while the
        // offers are answered.
        bool ended = false;
        [[maybe_unused]] auto connecting = connectUntilCancelled(room, server.url(), &ended);
        ASSERT_TRUE(waitUntil([&] { return server.hasPeer() && room->remoteParticipant(QStringLiteral("carol")); }));

        livekit::SignalResponse first;
        first.mutable_offer()->set_type("offer");
        first.mutable_offer()->set_sdp(subscriberOffer(2, c.first));
        server.send(first);
        ASSERT_TRUE(log.waitFor(QStringLiteral("trackSubscribed:bob:camera")));
        if (c.first.size() > 1) {
            ASSERT_TRUE(log.waitFor(QStringLiteral("trackSubscribed:carol:camera")));
        }
        ASSERT_TRUE(waitUntil([&] { return answersSent(server) == 1; }));
        const auto bobBefore = cameraOf(*room, "bob");
        ASSERT_NE(bobBefore, nullptr);
        log.clear();

        livekit::SignalResponse next;
        next.mutable_offer()->set_type("offer");
        next.mutable_offer()->set_sdp(subscriberOffer(3, c.next));
        server.send(next);
        ASSERT_TRUE(waitUntil([&] { return answersSent(server) == 2; }));
        // Whatever the answer's offer announced has been delivered by now; a little more for a
        // track that would still come.
        waitUntil([] { return false; }, std::chrono::milliseconds(300));

        EXPECT_EQ(cameraOf(*room, "bob") != nullptr, c.bobPlays);
        EXPECT_EQ(cameraOf(*room, "carol") != nullptr, c.carolPlays);
        EXPECT_EQ(cameraOf(*room, "bob") == bobBefore, c.bobKeepsHisTrack);
        // Bob's views hear that the track they had is gone where its section went to another
        // track; a track that only moved to a new section is simply replaced.
        EXPECT_EQ(log.contains(QStringLiteral("trackUnsubscribed:bob:camera")), c.bobLetGo)
            << log.events().join(u',').toStdString();
        if (c.bobPlays && c.carolPlays) {
            // Two sections, two receivers: one track's frames never reach the other's views.
            EXPECT_NE(cameraOf(*room, "bob"), cameraOf(*room, "carol"));
        }

        room->dispose();
        EXPECT_TRUE(waitUntil([&] { return ended; }));
    }
}
