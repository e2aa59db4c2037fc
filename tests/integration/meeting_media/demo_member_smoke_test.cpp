/*
 * Starts the demo's parts as real processes and checks that a newcomer to the demo meeting
 * receives the demo member's camera and microphone. SetUp starts the media server, learns its
 * address from its output and hands the address and the shared key to the in-process test server,
 * which signs the join tokens. The test then starts the demo member, logs in as a second user over
 * HTTP, joins, and connects a LiveKit engine with the URL and token from the reply. The order
 * matters, since each step uses what the one before it produced.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>

#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_sink.h"
#include "engine/media/video_track.h"
#include "tests/server/demo_data.h"
#include "tests/server/media_token.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/child_process.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

// Used for the demo member's command line, the server lookup and the join path alike, so that both
// users meet in the same room.
constexpr qint64 kDemoMeeting = 1001;

// Ignores the picture and counts arrivals, which is enough to tell a running video from a track
// that is merely published.
class FrameCounter : public VideoSink {
public:
    void onFrame(const VideoFrame&) override { ++frames; }
    int frames = 0;
};

// Reads a process's output until a line starts with the marker, or the time passes.
bool waitForLine(QProcess& process, const QByteArray& marker, QByteArray* line, int timeoutMs) {
    // Output is collected over all polls because a line may arrive in pieces.
    QByteArray out;
    const bool found = waitUntil(
        [&] {
            out += process.readAllStandardOutput();
            const int at = out.indexOf(marker);
            const int end = out.indexOf('\n', at);
            // Waits for the line end as well as the marker; otherwise an address could be cut off
            // in the middle of its port. The text handed back starts at the marker and leaves out
            // the line end. On a timeout *line is left untouched.
            if (at < 0 || end < 0) return false;
            *line = out.mid(at, end - at);
            return true;
        },
        std::chrono::milliseconds(timeoutMs));
    return found;
}

// Asks politely first, kills after five seconds, then waits briefly so the process is gone before
// its QProcess is destroyed. A process that never started or has already ended is left alone.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(1000);
}

// The demo as run-demo.sh starts it: the media test server, the test server with its demo data
// signing join tokens for it, and the demo member in meeting 1001.
class DemoMemberSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new secret for each test: 24 random bytes, written as 48 hex digits so that they pass
        // through an environment variable unchanged.
        QByteArray secret(24, '\0');
        for (char& c : secret) c = char(QRandomGenerator::system()->bounded(256));
        media_.apiKey = QStringLiteral("demo-test");
        media_.apiSecret = QString::fromLatin1(secret.toHex());
        auto env = QProcessEnvironment::systemEnvironment();
        // The media server gets the same key and secret here that the test server gets through
        // setMediaRoom; tokens signed by one are accepted by the other only if they match.
        env.insert("SFU_API_KEY", media_.apiKey);
        env.insert("SFU_API_SECRET", media_.apiSecret);
        sfu_.setProcessEnvironment(env);
        // Error output goes straight to the test log, while standard output stays readable for
        // waitForLine.
        sfu_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testing_support::killWithParent(sfu_);
        // Port 0 lets the system pick a free port, so the real one is known only from the
        // SFU_LISTENING line.
        sfu_.start(testing_support::buildPath(QUENLO_TEST_SFU),
                   {"serve", "-listen", "127.0.0.1:0"});
        QByteArray line;
        ASSERT_TRUE(waitForLine(sfu_, "SFU_LISTENING ", &line, 10000))
            << "the media test server did not start";
        media_.url = QStringLiteral("ws://") + QString::fromLatin1(line.mid(14)).trimmed();

        server_.loadDemoData();
        // Has to come after the URL is filled in, as the join reply passes that URL on to clients.
        server_.setMediaRoom(media_);
        ASSERT_TRUE(server_.listen());
    }
    // GoogleTest calls this even when SetUp failed halfway, which stop() allows for. The member
    // goes first, while the media server it is connected to still runs.
    void TearDown() override {
        stop(member_);
        stop(sfu_);
    }

    // Blocks in a local event loop until the reply has finished, then returns the "data" object of
    // the answer. A failed request, a body that isn't JSON or a missing "data" all give an empty
    // object, so callers must check the fields they need.
    QJsonObject post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        QNetworkRequest request(QUrl(server_.apiUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Login has no token yet and sends no Authorization header.
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return QJsonDocument::fromJson(reply->readAll()).object().value("data").toObject();
    }

    testserver::MediaRoomSettings media_;
    testserver::TestServer server_;
    QProcess sfu_;
    QProcess member_;
    QNetworkAccessManager network_;
};

TEST_F(DemoMemberSmokeTest, ANewMemberOfTheDemoMeetingSeesAndHearsTheDemoMember) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QUENLO_DEMO_MEMBER_PASSWORD", testserver::DemoData::kDemoPassword);
    env.insert("QUENLO_DEMO_MEETING_PASSWORD", testserver::DemoData::kDemoMeetingPassword);
    member_.setProcessEnvironment(env);
    member_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testing_support::killWithParent(member_);
    member_.start(testing_support::buildPath(QUENLO_DEMO_MEMBER),
                  {"--server", server_.baseUrl(), "--username", "bob", "--meeting-id",
                   QString::number(kDemoMeeting)});
    QByteArray line;
    ASSERT_TRUE(waitForLine(member_, "DEMO_MEMBER_PUBLISHING", &line, 30000))
        << "the demo member did not publish";
    // Participants are named "u-" plus the user id, so user 2 would be "u-2". The same name finds
    // the member in the room below.
    const QString bob = QStringLiteral("u-%1").arg(*server_.userId("bob"));
    EXPECT_TRUE(line.contains(bob.toUtf8())) << line.toStdString();
    // The others' clients show its camera and microphone as on: the server was told so.
    const qint64 bobId = *server_.userId("bob");
    EXPECT_TRUE(waitUntil([&] {
        // presentMember gives null while the member isn't in the meeting, so the pointer is
        // checked before its flags.
        const auto* m = server_.meetings().meeting(kDemoMeeting)->presentMember(bobId);
        return m && m->camEnabled && m->micEnabled;
    })) << "the server was not told that the demo member's camera and microphone are on";

    // alice joins the meeting the way the client does.
    const QString access = post("/auth/login", {{"username", "alice"},
                                                {"password", testserver::DemoData::kDemoPassword}})
                               .value("access_token")
                               .toString();
    const QJsonObject join =
        post(QStringLiteral("/meetings/%1/join").arg(kDemoMeeting),
             {{"password", testserver::DemoData::kDemoMeetingPassword}}, access);
    // An earlier failure in login or join also ends up here as an empty token, and the test stops
    // before connecting with nothing.
    ASSERT_FALSE(join.value("livekit_token").toString().isEmpty());
    LiveKitEngineOptions options;
    // With these options the client needs no camera, microphone or loudspeaker on the machine that
    // runs the test.
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    LiveKitMediaEngine engine(options);
    RoomOptions roomOptions;
    // Adaptive streaming fits the video to the views showing it. Here only a counter is attached
    // and no view, so it is switched off to keep frames coming.
    roomOptions.adaptiveStream = false;
    auto room = engine.createRoom(roomOptions);
    await(room->connect(join.value("livekit_url").toString(),
                        join.value("livekit_token").toString()));

    std::shared_ptr<RemoteTrackPublication> camera, microphone;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto p = room->remoteParticipant(bob);
            // The demo member may become known to the room only some time after connect, so its
            // absence just means another poll.
            if (!p) return false;
            for (const auto& pub : p->remoteTrackPublications()) {
                if (pub->source() == TrackSource::Camera) camera = pub;
                if (pub->source() == TrackSource::Microphone) microphone = pub;
            }
            // Both tracks must be subscribed, not only announced; the video track is used right
            // after this.
            return camera && microphone && camera->isSubscribed() && microphone->isSubscribed();
        },
        std::chrono::seconds(15)))
        << "the demo member's camera and microphone did not reach the new member";
    FrameCounter frames;
    camera->videoTrack()->addSink(&frames);
    EXPECT_TRUE(waitUntil([&] { return frames.frames >= 5; }, std::chrono::seconds(10)));
    // The counter lives on the stack, so it is detached before the room is closed and the counter
    // goes away.
    camera->videoTrack()->removeSink(&frames);
    room->dispose();

    // Stopped as run-demo.sh stops it: it leaves and ends by itself.
    member_.terminate();
    // A process ended by the signal itself would report CrashExit. NormalExit with code 0 shows
    // that the member handled the request and shut down in order.
    EXPECT_TRUE(member_.waitForFinished(5000));
    EXPECT_EQ(member_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(member_.exitCode(), 0);
}

}  // namespace
}  // namespace app
