#include "engine/media/livekit/livekit_engine_options.h"
#include "engine/media/livekit/peer_transport.h"
#include "engine/media/livekit/webrtc_context.h"
#include "engine/media/media_error.h"
#include "tests/support/await.h"

#include <QCoroTask>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace engine::media;
using testing_support::await;

namespace {

std::shared_ptr<WebRtcContext> makeContext() {
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.audioInput = LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    return std::make_shared<WebRtcContext>(options);
}

webrtc::PeerConnectionInterface::RTCConfiguration loopbackConfig() {
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    return config;
}

// Waits on one of the transport's descriptions and says how that ended.
struct Waiter {
    bool ended = false;
    QString error;

    QCoro::Task<void> run(std::function<QCoro::Task<void>()> wait) {
        try {
            co_await wait();
        } catch (const MediaError& e) {
            error = QString::fromUtf8(e.what());
        }
        ended = true;
    }
};

}  // namespace

// A connection that closes while a description is in the making fails whoever waits for it before
// closeAndFailWaiters() returns, with no turn of the event loop: a room that ends with the program
// leaves no negotiation of it waiting.
TEST(PeerTransportTest, ClosingFailsWhatWaitsOnADescriptionAtOnce) {
    auto context = makeContext();
    PeerTransport offerer(context, loopbackConfig());
    offerer.createDataChannels();
    const QString offer = await(offerer.createOffer(false));
    ASSERT_FALSE(offer.isEmpty());

    const struct {
        const char* name;
        // What the transport has done before, and the description then in flight.
        std::function<QCoro::Task<void>(PeerTransport&)> before;
        std::function<QCoro::Task<void>(PeerTransport&)> wait;
    } cases[] = {
        {"setting the server's offer", {},
         [&](PeerTransport& t) { return t.setRemoteDescription(QStringLiteral("offer"), offer); }},
        {"making the answer",
         [&](PeerTransport& t) { return t.setRemoteDescription(QStringLiteral("offer"), offer); },
         [](PeerTransport& t) -> QCoro::Task<void> { co_await t.createAnswer(); }},
        {"making an offer", {}, [](PeerTransport& t) -> QCoro::Task<void> { co_await t.createOffer(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerTransport transport(context, loopbackConfig());
        transport.createDataChannels();
        if (c.before) await(c.before(transport));
        Waiter waiter;
        auto task = waiter.run([&] { return c.wait(transport); });
        ASSERT_FALSE(waiter.ended);
        transport.closeAndFailWaiters();
        EXPECT_TRUE(waiter.ended);
        EXPECT_EQ(waiter.error.toStdString(), "peer connection closed");
    }
}
