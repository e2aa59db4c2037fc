// From opening a meeting's room to the first decoded frame of a member's camera, beside the
// official LiveKit Node SDK joining the same media room in the same run, once against a media
// server with a full ICE agent (a default deployment) and once with ICE lite; and one client's
// CPU while it receives eight cameras at the tiles' low quality.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/bench_run.h"
#include "bench/support/sdk_figures.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_sink.h"
#include "engine/media/video_track.h"
#include "sfu_process.h"
#include "tests/integration/meeting_media/meeting_member.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/child_process.h"
#include "tests/support/test_paths.h"

namespace {

using namespace std::chrono_literals;
using app::testing::MeetingMember;
using engine::media::LiveKitEngineOptions;
using engine::media::TrackSource;
using testing_support::await;
using testing_support::waitUntil;

// The client's median is at most this, and never above the SDK's of the same run.
constexpr double kJoinTargetMs = 600;
constexpr double kReceiveTargetCores = 1.0;
constexpr int kShortJoins = 3;
constexpr int kFullJoins = 9;
constexpr int kRemoteCameras = 8;
constexpr auto kShortWindow = 4s;
constexpr auto kFullWindow = 15s;
// Lets the receiver settle on the low layers before the CPU is counted.
constexpr auto kWarmUp = 3s;
constexpr auto kTimeout = 20s;
constexpr auto kPassword = "pw-bench";

// Frames decoded for one remote camera; called on the media client's threads.
class FrameCount : public engine::media::VideoSink {
public:
    void onFrame(const engine::media::VideoFrame&) override { ++frames; }
    std::atomic<int> frames{0};
};

// The remote camera track of |identity| in |member|'s room, once it has one.
std::shared_ptr<engine::media::VideoTrack> cameraOf(MeetingMember& member, const QString& identity) {
    const auto room = member.state().room;
    const auto peer = room ? room->remoteParticipant(identity) : nullptr;
    if (!peer) return nullptr;
    for (const auto& p : peer->remoteVideoTrackPublications()) {
        if (p->source() == TrackSource::Camera && p->videoTrack()) return p->videoTrack();
    }
    return nullptr;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 addMeeting(testserver::TestServer& server, qint64 id, const QList<qint64>& users) {
    testserver::Meeting m;
    m.id = id;
    m.title = QStringLiteral("Bench");
    m.code = QStringLiteral("100200300");
    m.hostId = users.first();
    m.status = testserver::meeting_status::kInProgress;
    m.startAt = QDateTime::currentDateTime();
    m.actualStartAt = QDateTime::currentDateTimeUtc();
    m.maxParticipants = 100;
    for (qint64 user : users) {
        testserver::MeetingMember member;
        member.userId = user;
        member.role = user == users.first() ? testserver::meeting_role::kHost
                                            : testserver::meeting_role::kSpeaker;
        m.members.append(member);
    }
    return server.meetings().addMeeting(std::move(m)).id;
}

// When the joining room had its connected media room and the publisher's camera track.
struct JoinPhases {
    qint64 roomMs = -1;
    qint64 trackMs = -1;
};

// One join: open the room, show the publisher's tile as soon as the room is there, wait for its
// first decoded frame, leave. The time in ms, or -1.
double oneJoin(testserver::TestServer& server, qint64 meetingId, qint64 userId,
               const QString& publisher, JoinPhases* phases) {
    auto member = std::make_unique<MeetingMember>(
        server, userId, MeetingMember::syntheticOptions(LiveKitEngineOptions::AudioInput::Silence));
    if (!member->online()) return -1;
    FrameCount frames;
    std::shared_ptr<engine::media::VideoTrack> track;
    bool retained = false;
    QElapsedTimer clock;
    clock.start();
    member->watch(meetingId);
    const bool decoded = waitUntil(
        [&] {
            if (!retained && member->state().room) {
                phases->roomMs = clock.elapsed();
                member->room().videoSubscriptions().retain(member->state().room.get(), publisher);
                retained = true;
            }
            if (!track && (track = cameraOf(*member, publisher))) {
                phases->trackMs = clock.elapsed();
                track->addSink(&frames);
            }
            return frames.frames > 0;
        },
        kTimeout);
    const double ms = double(clock.elapsed());
    if (track) track->removeSink(&frames);
    track.reset();  // before the member's media client goes
    member.reset();
    QTest::qWait(300);  // the member's leave reaches both servers
    return decoded ? ms : -1;
}

// The media room that identity is in, as the media server names it.
QString mediaRoomOf(const SfuProcess& sfu, const QString& identity) {
    for (const auto& r : sfu.rooms().value(QStringLiteral("rooms")).toArray()) {
        for (const auto& p : r.toObject().value(QStringLiteral("participants")).toArray()) {
            if (p.toObject().value(QStringLiteral("identity")).toString() == identity)
                return r.toObject().value(QStringLiteral("name")).toString();
        }
    }
    return {};
}

// The SDK's time from its connect() to the publisher's first decoded frame, in ms, or -1.
double sdkJoin(const SfuProcess& sfu, const QString& mediaRoom, int n) {
    const auto frames = bench_support::sdkFirstFrames(sfu, mediaRoom, QStringLiteral("sdk-%1").arg(n), 1, kTimeout);
    QTest::qWait(300);  // the leave reaches the server
    return frames ? frames->firstMs : -1;
}

// Stops the members; whether each left by itself with exit code 0. A crash or a sanitizer's
// report in a member fails the figure as one in the client would.
bool stopAll(std::vector<std::unique_ptr<QProcess>>& processes) {
    for (auto& p : processes) p->terminate();
    bool clean = true;
    for (auto& p : processes) {
        // A leave on a small machine under the sanitizers takes a few seconds.
        if (!p->waitForFinished(15000)) {
            p->kill();
            p->waitForFinished(1000);
            std::fprintf(stderr, "meeting_join_bench: a demo member did not leave when asked\n");
            clean = false;
        } else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            if (p->exitStatus() == QProcess::NormalExit)
                std::fprintf(stderr, "meeting_join_bench: a demo member ended with exit code %d\n", p->exitCode());
            else
                std::fprintf(stderr, "meeting_join_bench: a demo member crashed\n");
            clean = false;
        }
    }
    return clean;
}

// Eight demo members publish; one client receives them at the tiles' quality. The CPU share of
// that client's process over the window, in cores, or -1.
struct Publisher {
    qint64 id;
    QString username;
};

double receiveCores(testserver::TestServer& server, qint64 meetingId, qint64 receiverId,
                    const QList<Publisher>& publishers, double* framesPerSecond) {
    std::vector<std::unique_ptr<QProcess>> members;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLO_DEMO_MEMBER_PASSWORD"), QLatin1String(kPassword));
    for (const Publisher& publisher : publishers) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testing_support::killWithParent(*p);
        p->start(testing_support::buildPath(QUENLO_DEMO_MEMBER),
                 {QStringLiteral("--server"), server.baseUrl(), QStringLiteral("--username"),
                  publisher.username, QStringLiteral("--meeting-id"), QString::number(meetingId)});
        members.push_back(std::move(p));
    }
    MeetingMember receiver(
        server, receiverId,
        MeetingMember::syntheticOptions(LiveKitEngineOptions::AudioInput::Silence));
    double cores = -1;
    if (receiver.online() && receiver.open(meetingId)) {
        std::vector<std::unique_ptr<FrameCount>> counts;
        std::vector<std::shared_ptr<engine::media::VideoTrack>> tracks(publishers.size());
        for (const Publisher& publisher : publishers) {
            receiver.room().videoSubscriptions().retain(receiver.state().room.get(),
                                                        QStringLiteral("u-%1").arg(publisher.id));
            counts.push_back(std::make_unique<FrameCount>());
        }
        auto attach = [&] {
            bool all = true;
            for (int i = 0; i < publishers.size(); ++i) {
                if (!tracks[i] &&
                    (tracks[i] = cameraOf(receiver, QStringLiteral("u-%1").arg(publishers[i].id))))
                    tracks[i]->addSink(counts[i].get());
                all = all && tracks[i] && counts[i]->frames > 0;
            }
            return all;
        };
        if (waitUntil(attach, 60s)) {
            QTest::qWait(int(std::chrono::milliseconds(kWarmUp).count()));
            int framesBefore = 0;
            for (auto& c : counts) framesBefore += c->frames;
            const double cpuBefore = processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            const auto window = bench_support::shortMode() ? kShortWindow : kFullWindow;
            QTest::qWait(int(std::chrono::milliseconds(window).count()));
            const double seconds = double(wall.elapsed()) / 1000.0;
            cores = (processCpuSeconds() - cpuBefore) / seconds;
            int framesAfter = 0;
            for (auto& c : counts) framesAfter += c->frames;
            *framesPerSecond = double(framesAfter - framesBefore) / seconds;
        } else {
            std::fprintf(stderr, "meeting_join_bench: not every camera arrived\n");
        }
        for (int i = 0; i < publishers.size(); ++i)
            if (tracks[i]) tracks[i]->removeSink(counts[i].get());
    }
    receiver.close();
    QTest::qWait(100);
    if (!stopAll(members)) return -1;
    return cores;
}

// The joins against one media server: the client's and the SDK's first frames, in ms.
struct JoinFigures {
    SfuIce ice = SfuIce::Full;
    std::vector<double> client, sdk;
};

// A media server of its own with that ICE for the meeting; the host publishes a camera and
// the joiners join in turn, each beside an SDK join. False when the server did not start.
bool joinRound(testserver::TestServer& server, SfuIce ice, qint64 meeting, const QList<qint64>& members,
               const QString& sdkMissing, JoinFigures* figures) {
    figures->ice = ice;
    SfuProcess sfu(ice);
    if (sfu.url().isEmpty()) {
        std::fprintf(stderr, "meeting_join_bench: %s\n", qPrintable(sfu.error()));
        return false;
    }
    server.setMediaRoom({sfu.url(), QString::fromLatin1(sfu.apiKey()), QString::fromLatin1(sfu.apiSecret())});
    std::printf("%s:\n", sfuIceName(ice));
    MeetingMember publisher(
        server, members.first(),
        MeetingMember::syntheticOptions(LiveKitEngineOptions::AudioInput::SyntheticTone));
    if (!publisher.online() || !publisher.open(meeting)) {
        std::fprintf(stderr, "meeting_join_bench: the publisher did not join\n");
        return true;
    }
    await(publisher.room().toggleCam());
    const QString mediaRoom = mediaRoomOf(sfu, publisher.identity());
    for (int i = 0; i + 1 < members.size(); ++i) {
        // Alternate who goes first, so that neither always meets a warmer server.
        const bool sdkFirst = i % 2 == 1;
        auto sdkTurn = [&] {
            if (!sdkMissing.isEmpty() || mediaRoom.isEmpty()) return;
            const double ms = sdkJoin(sfu, mediaRoom, i);
            std::printf("join %2d: SDK %s\n", i + 1,
                        ms < 0 ? "no frame" : qPrintable(QStringLiteral("%1 ms").arg(ms, 0, 'f', 0)));
            if (ms >= 0) figures->sdk.push_back(ms);
        };
        if (sdkFirst) sdkTurn();
        JoinPhases phases;
        const double ms = oneJoin(server, meeting, members[i + 1], publisher.identity(), &phases);
        std::printf("join %2d: %s (media room at %lld ms, camera track at %lld ms)\n", i + 1,
                    ms < 0 ? "no frame" : qPrintable(QStringLiteral("%1 ms").arg(ms, 0, 'f', 0)),
                    static_cast<long long>(phases.roomMs), static_cast<long long>(phases.trackMs));
        std::fflush(stdout);
        if (ms >= 0) figures->client.push_back(ms);
        if (!sdkFirst) sdkTurn();
    }
    publisher.close();
    QTest::qWait(300);  // the host's leave reaches both servers
    return true;
}

void printRow(const char* label, double measured, double target, const char* unit, bool met) {
    const int width = 52;
    if (measured < 0)
        std::printf("%-*s %12s %9.1f %s  %s\n", width, label, "-", target, unit, "not run");
    else
        std::printf("%-*s %9.2f %s %9.1f %s  %s\n", width, label, measured, unit, target, unit,
                    met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench_support::limitShortRun("meeting_join_bench", bench_support::kShortRunLimitSeconds);
    testserver::TestServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "meeting_join_bench: the test server did not start\n");
        return bench_support::kFailed;
    }

    bool sdkFatal = false;
    const QString sdkMissing = bench_support::sdkMissing("meeting_join_bench", &sdkFatal);
    if (sdkFatal) return bench_support::kFailed;
    // Joins: the host publishes a camera, a member joins again and again; each ICE mode in a
    // meeting of its own, so that the second starts as fresh as the first.
    const int joins = bench_support::shortMode() ? kShortJoins : kFullJoins;
    std::vector<JoinFigures> rounds;
    for (const SfuIce ice : {SfuIce::Full, SfuIce::Lite}) {
        const int round = int(rounds.size());
        QList<qint64> joinMembers{server.addUser(QStringLiteral("host%1").arg(round), "Host", kPassword)};
        for (int i = 1; i <= joins; ++i)
            joinMembers.append(server.addUser(QStringLiteral("joiner%1-%2").arg(round).arg(i), "Joiner", kPassword));
        const qint64 joinMeeting = addMeeting(server, 8001 + 10 * round, joinMembers);
        rounds.emplace_back();
        if (!joinRound(server, ice, joinMeeting, joinMembers, sdkMissing, &rounds.back()))
            return bench_support::kFailed;
    }

    SfuProcess sfu;
    if (sfu.url().isEmpty()) {
        std::fprintf(stderr, "meeting_join_bench: %s\n", qPrintable(sfu.error()));
        return bench_support::kFailed;
    }
    server.setMediaRoom({sfu.url(), QString::fromLatin1(sfu.apiKey()),
                         QString::fromLatin1(sfu.apiSecret())});

    // Receiving: eight cameras in processes of their own.
    const qint64 viewer = server.addUser("viewer", "Viewer", kPassword);
    QList<Publisher> publishers;
    QList<qint64> members{viewer};
    for (int i = 1; i <= kRemoteCameras; ++i) {
        const QString name = QStringLiteral("cam%1").arg(i);
        publishers.append({server.addUser(name, name, kPassword), name});
        members.append(publishers.last().id);
    }
    const qint64 receiveMeeting = addMeeting(server, 8002, members);
    double fps = 0;
    const double cores = receiveCores(server, receiveMeeting, viewer, publishers, &fps);

    std::printf("\n%-52s %12s %12s  %s\n", "case", "measured", "target", "result");
    bool joinMet = true, joinRan = true;
    for (const JoinFigures& round : rounds) {
        const double median = bench_support::median(round.client).value_or(-1);
        const double sdkMedian = bench_support::median(round.sdk).value_or(-1);
        const bool met = median >= 0 && median <= kJoinTargetMs && (sdkMedian < 0 || median <= sdkMedian);
        joinMet = joinMet && met;
        // Where the SDK is there, a round without its figure did not run in full.
        joinRan = joinRan && median >= 0 && (!sdkMissing.isEmpty() || sdkMedian >= 0);
        printRow(qPrintable(QStringLiteral("meeting join, %1, open to first frame (median)").arg(QLatin1String(sfuIceName(round.ice)))),
                 median, kJoinTargetMs, "ms", met);
        if (sdkMedian < 0)
            std::printf("%-52s %12s\n", "  SDK of the same run, connect to first frame", "-");
        else
            std::printf("%-52s %9.2f ms %12s  %s\n", "  SDK of the same run, connect to first frame", sdkMedian,
                        "client <=", median >= 0 && median <= sdkMedian ? "met" : "MISSED");
    }
    const bool receiveMet = cores >= 0 && cores < kReceiveTargetCores;
    printRow("CPU receiving 8 cameras at low quality", cores, kReceiveTargetCores, "cores",
             receiveMet);
    if (cores >= 0) std::printf("  (%.0f frames/s decoded over the 8 cameras)\n", fps);
    std::fflush(stdout);
    // The members' last requests to the server in this process are answered by this loop: let
    // them end, so that nothing of a session is left at exit.
    QTest::qWait(500);
    return bench_support::exitCode(joinRan && cores >= 0, joinMet && receiveMet);
}
