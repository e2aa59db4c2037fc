#include "interop_fixture.h"

#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

#include <QTest>

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

// The official JavaScript client in headless Chromium, with its default options, as a web
// participant would join.
class BrowserInteropTest : public InteropFixture {
protected:
    void SetUp() override {
        InteropFixture::SetUp();
        if (IsSkipped() || HasFailure()) return;
        bool unreachable = false;
        const QString reason = SdkPeer::browserUnavailableReason(&unreachable);
        if (reason.isEmpty()) return;
        if (unreachable) QUENLO_MISSING("the LiveKit SDK peer: " + reason.toStdString());
        FAIL() << reason.toStdString();
    }
};

TEST_F(BrowserInteropTest, ABrowserWithDefaultOptionsJoinsSeesAndIsSeenAndItsTracksGoWithIt) {
    auto client = join("quenlo");
    ASSERT_NE(await(client->local().setCameraEnabled(true)), nullptr);
    SdkPeer browser(*sfu, {room, QStringLiteral("web"), QString(), QStringLiteral("browser_peer.mjs")});
    // With default options the client tries /rtc/v1, reads why that failed and falls back.
    ASSERT_FALSE(browser.waitFor("connected", {}, std::chrono::seconds(30)).isEmpty()) << browser.log().toStdString();
    ASSERT_FALSE(browser.waitFor("published", {}, std::chrono::seconds(30)).isEmpty()) << browser.log().toStdString();

    EXPECT_FALSE(browser
                     .waitFor("videoFrame",
                              [](const QJsonObject& e) {
                                  return e.value("identity") == QLatin1String("quenlo") && e.value("width").toInt() > 0;
                              },
                              std::chrono::seconds(20))
                     .isEmpty())
        << "the browser saw no picture of the client";

    // The JavaScript client names its tracks by nothing but their source.
    std::shared_ptr<RemoteTrackPublication> camera;
    ASSERT_TRUE(waitUntil([&] {
        auto web = client->room->remoteParticipant("web");
        for (const auto& p : web ? web->remoteVideoTrackPublications() : decltype(web->remoteVideoTrackPublications()){})
            if (p->source() == TrackSource::Camera && p->videoTrack()) camera = p;
        return camera != nullptr;
    }, std::chrono::seconds(10))) << client->log->events().join(' ').toStdString();
    FrameProbe probe;
    camera->videoTrack()->addSink(&probe);
    EXPECT_TRUE(waitUntil([&] { return probe.frames > 0; }, std::chrono::seconds(10))) << "no picture of the browser's camera";
    camera->videoTrack()->removeSink(&probe);

    browser.leave();
    EXPECT_TRUE(client->log->waitFor("participantDisconnected:web", std::chrono::seconds(30)));
    EXPECT_EQ(client->room->remoteParticipant("web"), nullptr);
    QTest::qWait(500);
    EXPECT_TRUE(client->log->matching("trackSubscriptionFailed").isEmpty()) << client->log->events().join(' ').toStdString();
}
