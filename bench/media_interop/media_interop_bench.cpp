// From connect to the first decoded remote frame: the project's client beside the official
// LiveKit Node SDK, measured in one run against one test server. A client publishes its
// 1280x720 simulcast camera; then each client joins in turn, times its first frame and leaves.
// Prints the median of each. QUENLO_BENCH_SHORT=1 joins each twice and fails on nothing; where
// npm could not be reached to install the SDK, it exits 77 (skipped).
#include "bench/support/bench_run.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_sink.h"
#include "engine/media/video_track.h"
#include "tests/integration/media_interop/sdk_peer.h"
#include "tests/integration/media_livekit/sfu_process.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace engine::media;

namespace {

constexpr int kJoins = 5;
// CTest's SKIP_RETURN_CODE: the SDK could not be installed because npm cannot be reached.
constexpr int kSkipped = 77;
constexpr int kShortJoins = 2;
constexpr auto kFrameTimeout = std::chrono::seconds(20);
const QString kRoom = QStringLiteral("bench");

class FirstFrame : public VideoSink {
public:
    void onFrame(const VideoFrame&) override { seen = true; }
    QSize displaySize() const override { return {1280, 720}; }
    bool seen = false;
};

std::unique_ptr<LiveKitMediaEngine> makeEngine() {
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    options.cpuAdaptation = false;
    return std::make_unique<LiveKitMediaEngine>(options);
}

RoomOptions roomOptions() {
    RoomOptions options;
    options.adaptiveStream = false;
    options.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
    return options;
}

// The client's time from connect() to the first frame of the publisher's camera, in ms.
std::optional<double> clientJoin(const SfuProcess& sfu, LiveKitMediaEngine& engine, int n) {
    auto room = engine.createRoom(roomOptions());
    FirstFrame probe;
    std::shared_ptr<VideoTrack> watched;
    QObject::connect(room.get(), &MediaRoom::trackSubscribed, room.get(),
                     [&](std::shared_ptr<MediaTrack>, std::shared_ptr<RemoteTrackPublication> pub,
                         std::shared_ptr<RemoteParticipant>) {
                         if (pub->kind() != TrackKind::Video || watched) return;
                         watched = pub->videoTrack();
                         if (watched) watched->addSink(&probe);
                     });
    QElapsedTimer timer;
    timer.start();
    std::optional<double> ms;
    try {
        testing_support::await(
            room->connect(sfu.url(), sfu.token(kRoom, QStringLiteral("client-%1").arg(n))));
        if (testing_support::waitUntil([&] { return probe.seen; }, kFrameTimeout))
            ms = timer.nsecsElapsed() / 1e6;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client join %d: %s\n", n, e.what());
    }
    if (watched) watched->removeSink(&probe);
    room->dispose();
    return ms;
}

// The SDK's time from its connect() call to the first frame, as the peer measures it, in ms.
std::optional<double> sdkJoin(const SfuProcess& sfu, int n) {
    SdkPeer peer(sfu, {kRoom, QStringLiteral("sdk-%1").arg(n), QString()});
    const QJsonObject frame = peer.waitFor(QStringLiteral("videoFrame"), {}, kFrameTimeout);
    std::optional<double> ms;
    if (!frame.isEmpty())
        ms = frame.value(QStringLiteral("ms")).toDouble();
    else
        std::fprintf(stderr, "SDK join %d: no frame\n%s", n, qPrintable(peer.log()));
    peer.leave();
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void print(const char* label, const std::vector<double>& ms, int tries) {
    if (ms.empty()) {
        std::printf("  %-26s  no frame in %d joins\n", label, tries);
        return;
    }
    std::printf("  %-26s  %6.0f ms  (median of %zu; %.0f..%.0f)\n", label, median(ms), ms.size(),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench_support::limitShortRun("media_interop_bench", bench_support::kShortRunLimitSeconds);
    const bool shortRun = bench_support::shortMode();
    auto fail = [&](const QString& why) {
        std::fprintf(stderr, "media_interop_bench: %s\n", qPrintable(why));
        return shortRun ? 0 : 1;
    };
    bool unreachable = false;
    if (const QString why = SdkPeer::unavailableReason(&unreachable); !why.isEmpty()) {
        if (!unreachable) return fail(why);
        std::fprintf(stderr, "media_interop_bench: skipped: %s\n", qPrintable(why));
        return kSkipped;
    }
    SfuProcess sfu;
    if (sfu.url().isEmpty()) return fail(sfu.error());

    auto publisherEngine = makeEngine();
    auto publisher = publisherEngine->createRoom(roomOptions());
    try {
        testing_support::await(
            publisher->connect(sfu.url(), sfu.token(kRoom, QStringLiteral("publisher"))));
        testing_support::await(publisher->localParticipant()->setCameraEnabled(true));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("the publisher could not start: ") +
                    QString::fromUtf8(e.what()));
    }
    QTest::qWait(1000);  // the publisher's layers reach the server

    // One engine for the joining client, as the application keeps one for its rooms.
    auto engine = makeEngine();
    const int joins = shortRun ? kShortJoins : kJoins;
    std::vector<double> clientMs, sdkMs;
    for (int n = 0; n < joins; ++n) {
        // Alternate who goes first, so that neither always meets a warmer server.
        for (int turn = 0; turn < 2; ++turn) {
            const bool sdkTurn = (turn == 0) == (n % 2 == 1);
            auto ms = sdkTurn ? sdkJoin(sfu, n) : clientJoin(sfu, *engine, n);
            if (ms) (sdkTurn ? sdkMs : clientMs).push_back(*ms);
            QTest::qWait(300);  // the leave settles
        }
    }
    publisher->dispose();

    std::printf(
        "connect to first decoded remote frame (publisher: 1280x720 simulcast camera, %d joins "
        "each)\n",
        joins);
    print("project's client", clientMs, joins);
    print("LiveKit Node SDK", sdkMs, joins);
    const bool complete = int(clientMs.size()) == joins && int(sdkMs.size()) == joins;
    return bench_support::exitCode(complete);
}
