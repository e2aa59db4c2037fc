#include "interop_fixture.h"

#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

#include <QJsonArray>

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kSdk = QStringLiteral("sdk");
const QString kClient = QStringLiteral("quenlo");
// RMS of 16-bit samples above which played sound is not silence.
constexpr double kSoundRms = 300;

bool joinedFirst(bool sdkFirst, const QString& who) {
    return (who == kSdk) == sdkFirst;
}

struct ReceivedData {
    QString payload;
    QString topic;
    QString sender;
    bool reliable = false;
};

}  // namespace

// The SDK and the client join in the order of the parameter (true: the SDK first); the first
// speaks and publishes before the second joins, so that the second must be told of a speaker
// who already speaks.
class SdkInteropTest : public InteropFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SdkInteropTest, SdkAndClientSeeHearAndTalkToEachOther) {
    const bool sdkFirst = GetParam();
    PulseProbeSink sink;
    std::unique_ptr<SdkPeer> sdk;
    std::unique_ptr<Client> client;
    auto sdkJoins = [&] {
        sdk = startSdk(kSdk);
        ASSERT_FALSE(sdk->waitFor("connected").isEmpty()) << sdk->log().toStdString();
        ASSERT_FALSE(sdk->waitFor("published").isEmpty()) << sdk->log().toStdString();
    };
    auto clientJoins = [&] {
        client = joinClient(kClient, sink.name());
        await(client->local().setMicrophoneEnabled(true));
        ASSERT_NE(await(client->local().setCameraEnabled(true)), nullptr);
    };
    auto sdkSpeaks = [&](const QString& who) {
        return !sdk->waitFor("activeSpeakers",
                             [&](const QJsonObject& e) {
                                 return e.value("identities").toArray().contains(who);
                             })
                    .isEmpty();
    };
    if (sdkFirst) {
        ASSERT_NO_FATAL_FAILURE(sdkJoins());
        ASSERT_TRUE(sdkSpeaks(kSdk)) << "the server never counted the SDK's tone as speech";
        ASSERT_NO_FATAL_FAILURE(clientJoins());
    } else {
        ASSERT_NO_FATAL_FAILURE(clientJoins());
        ASSERT_TRUE(client->log->waitFor("activeSpeakers:" + kClient))
            << "the server never counted the client's tone as speech";
        ASSERT_NO_FATAL_FAILURE(sdkJoins());
    }

    QList<ReceivedData> received;
    QObject::connect(
        client->room.get(), &MediaRoom::dataReceived, client->room.get(),
        [&](const QByteArray& payload, const QString& topic, std::shared_ptr<RemoteParticipant> p,
            const QString& identity, bool reliable) {
            received.append(
                {QString::fromUtf8(payload), topic, p ? p->identity() : identity, reliable});
        });

    // Participants, both ways.
    EXPECT_TRUE(waitUntil([&] { return client->room->remoteParticipant(kSdk) != nullptr; }));
    EXPECT_FALSE(sdk->waitFor("participantConnected",
                              [](const QJsonObject& e) { return e.value("identity") == kClient; })
                     .isEmpty());

    // The SDK's picture at the size it publishes, and its sound.
    auto camera = waitForPublication(*client, kSdk, "camera");
    ASSERT_NE(camera, nullptr) << "the client's events: "
                               << client->log->events().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(client->log->waitFor("trackSubscribed:sdk:camera"));
    ASSERT_TRUE(client->log->waitFor("trackSubscribed:sdk:microphone"));
    ASSERT_NE(camera->videoTrack(), nullptr)
        << "the camera lost its track; the client's events: "
        << client->log->events().join(QStringLiteral(", ")).toStdString();
    FrameProbe probe;
    camera->videoTrack()->addSink(&probe);
    // The SDK's encoder keeps WebRTC's default degradation rule: on a loaded machine it scales its
    // picture down rather than drop frames. A picture of the published shape, no larger than
    // published, is what a LiveKit server delivers then; a wrong or stretched size still fails.
    const auto publishedShape = [](QSize s) {
        return !s.isEmpty() && s.width() <= 640 && s.width() * 3 == s.height() * 4;
    };
    EXPECT_TRUE(waitUntil([&] { return probe.size == QSize(640, 480); }, std::chrono::seconds(10)) ||
                publishedShape(probe.size))
        << probe.frames << " frames, last " << probe.size.width() << "x" << probe.size.height();
    camera->videoTrack()->removeSink(&probe);
    if (!sink.name().isEmpty()) {
        // A track subscribed a moment ago is heard once its playback has started, which on a busy
        // machine can be a little after the first picture: listen for up to four seconds.
        double rms = 0;
        int windows = 0;
        while (windows < 8 && rms <= kSoundRms) {
            rms = sink.recordRms(500);
            ++windows;
        }
        EXPECT_GT(rms, kSoundRms) << "the SDK's tone is not heard in " << windows << " half seconds";
    }

    // The client's picture at the size it publishes (the top layer of its simulcast), and its
    // sound.
    EXPECT_FALSE(sdk->waitFor("videoFrame",
                              [](const QJsonObject& e) {
                                  return e.value("identity") == kClient &&
                                         e.value("width") == 1280 && e.value("height") == 720;
                              })
                     .isEmpty())
        << "frames the SDK saw: " << sdk->events("videoFrame").size();
    EXPECT_FALSE(
        sdk->waitFor("audio", [](const QJsonObject& e) { return e.value("identity") == kClient; })
            .isEmpty())
        << "the SDK heard no sound from the client";

    // Active speakers, both ways; the second joiner learns of the first, who spoke already.
    auto clientToldOf = [&](const QString& who) {
        return waitUntil(
            [&] {
                for (const auto& e : client->log->matching("activeSpeakers:"))
                    if (e.mid(e.indexOf(':') + 1).split(',').contains(who)) return true;
                return false;
            },
            std::chrono::seconds(10));
    };
    EXPECT_TRUE(clientToldOf(kSdk))
        << (joinedFirst(sdkFirst, kSdk)
                ? "the client was not told of the SDK, who spoke when it joined"
                : "");
    EXPECT_TRUE(sdkSpeaks(kClient))
        << (joinedFirst(sdkFirst, kClient)
                ? "the SDK was not told of the client, who spoke when it joined"
                : "");

    // Data with topic, sender and reliability, both ways.
    sdk->publishData("sdk-reliable", "chat", true);
    sdk->publishData("sdk-lossy", "cursor", false);
    await(client->local().publishData("client-reliable", true, "chat"));
    await(client->local().publishData("client-lossy", false, "cursor"));
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 2; }, std::chrono::seconds(10)))
        << received.size() << " packets";
    for (const auto& [payload, topic, reliable] :
         {std::tuple{"sdk-reliable", "chat", true}, std::tuple{"sdk-lossy", "cursor", false}}) {
        auto it = std::find_if(received.begin(), received.end(),
                               [&](const ReceivedData& d) { return d.payload == payload; });
        ASSERT_NE(it, received.end()) << payload;
        EXPECT_EQ(it->topic, topic);
        EXPECT_EQ(it->sender, kSdk);
        EXPECT_EQ(it->reliable, reliable) << payload;
    }
    for (const auto& [payload, topic, kind] : {std::tuple{"client-reliable", "chat", "reliable"},
                                               std::tuple{"client-lossy", "cursor", "lossy"}}) {
        const auto e = sdk->waitFor("data", [&](const QJsonObject& d) {
            return d.value("payload") == QLatin1String(payload);
        });
        ASSERT_FALSE(e.isEmpty()) << payload;
        EXPECT_EQ(e.value("topic").toString(), topic);
        EXPECT_EQ(e.value("identity").toString(), kClient);
        EXPECT_EQ(e.value("kind").toString(), kind) << payload;
    }

    // The first joiner leaves; the other sees it go.
    if (sdkFirst) {
        sdk->leave();
        EXPECT_TRUE(client->log->waitFor("participantDisconnected:sdk"));
        EXPECT_EQ(client->room->remoteParticipant(kSdk), nullptr);
    } else {
        await(client->room->disconnect());
        EXPECT_FALSE(
            sdk->waitFor("participantDisconnected",
                         [](const QJsonObject& e) { return e.value("identity") == kClient; })
                .isEmpty());
    }
    if (sink.name().isEmpty())
        QUENLO_MISSING("the test PulseAudio (QUENLO_TEST_PULSE) of the client-side sound check; "
                       "all else was checked");
}

INSTANTIATE_TEST_SUITE_P(JoinOrder, SdkInteropTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "SdkJoinsFirst" : "ClientJoinsFirst";
});
