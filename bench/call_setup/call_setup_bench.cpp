// From the callee's answer to the first frame of the other side's camera on both clients, once
// against a media server with a full ICE agent (a default deployment) and once with ICE lite; each
// beside a call between two peers on the official LiveKit Node SDK through the same media server in
// the same run, from the callee's connect to both first frames.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_run.h"
#include "bench/support/sdk_figures.h"
#include "call_client.h"
#include "core/storage/server_config.h"
#include "engine/media/video_track.h"
#include "features/call/widgets/call_tracks.h"
#include "tests/integration/media_livekit/sfu_process.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"

namespace {

// The client's median is below this, and never above the SDK's of the same run.
constexpr double kTargetMs = 1000;
constexpr int kShortCalls = 3;
constexpr int kFullCalls = 11;
constexpr int kTimeoutMs = 15000;
constexpr auto kTimeout = std::chrono::milliseconds(kTimeoutMs);

// One side's wait for the peer's first frame.
struct FrameWait {
    CallFrameProbe probe;
    std::shared_ptr<engine::media::VideoTrack> track;
    qint64 firstFrameMs = -1;

    void poll(CallClient& client, qint64 peerId, qint64 nowMs) {
        if (!track) {
            track = app::peerVideoTrack(client.state().room.get(), peerId);
            if (track) track->addSink(&probe);
        }
        if (firstFrameMs < 0 && probe.frames > 0) firstFrameMs = nowMs;
    }
    ~FrameWait() {
        if (track) track->removeSink(&probe);
    }
};

// One call: ring, answer, both frames, hang up and rest. The setup time in ms, or -1.
double oneCall(CallClient& alice, CallClient& bob, qint64 aliceId, qint64 bobId) {
    using testing_support::waitUntil;
    alice.controller().startCall(QString(), bobId, "Bob", app::call_type::kVideo);
    if (!bob.waitForPhase(app::CallPhase::ringing, kTimeoutMs)) return -1;
    FrameWait atAlice, atBob;
    QElapsedTimer clock;
    clock.start();
    bob.controller().accept();
    const bool both = waitUntil(
        [&] {
            atAlice.poll(alice, bobId, clock.elapsed());
            atBob.poll(bob, aliceId, clock.elapsed());
            return atAlice.firstFrameMs >= 0 && atBob.firstFrameMs >= 0;
        },
        std::chrono::milliseconds(kTimeoutMs));
    alice.controller().hangup();
    alice.waitForPhase(app::CallPhase::idle, kTimeoutMs);
    bob.waitForPhase(app::CallPhase::idle, kTimeoutMs);
    if (!both) return -1;
    return double(std::max(atAlice.firstFrameMs, atBob.firstFrameMs));
}

QString figure(double ms, const char* none) {
    return ms < 0 ? QLatin1String(none) : QStringLiteral("%1 ms").arg(ms, 0, 'f', 0);
}

// The calls through one media server: the client's and the SDK's setup times, in ms.
struct CallFigures {
    SfuIce ice = SfuIce::Full;
    std::vector<double> client, sdk;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench_support::limitShortRun("call_setup_bench", bench_support::kShortRunLimitSeconds);
    testserver::TestServer server;
    server.listen();
    const qint64 aliceId = server.addUser("alice", "Alice", "pw-alice");
    const qint64 bobId = server.addUser("bob", "Bob", "pw-bob");
    auto prefs = engine::PreferenceStore::inMemory();
    app::testing::startAppStores(prefs, true);
    testing_support::await(app::ServerConfig::instance().setHost(server.hostWithPort()));

    bool sdkFatal = false;
    const QString sdkMissing = bench_support::sdkMissing("call_setup_bench", &sdkFatal);
    if (sdkFatal) return bench_support::kFailed;

    std::vector<CallFigures> rounds;
    for (const SfuIce ice : {SfuIce::Full, SfuIce::Lite}) {
        SfuProcess sfu(ice);
        if (sfu.url().isEmpty()) {
            std::fprintf(stderr, "call_setup_bench: %s\n", qPrintable(sfu.error()));
            return bench_support::kFailed;
        }
        server.setMediaRoom({sfu.url(), QString::fromLatin1(sfu.apiKey()), QString::fromLatin1(sfu.apiSecret())});
        CallClient alice("alice", "pw-alice");
        CallClient bob("bob", "pw-bob");
        if (!alice.signIn() || !bob.signIn()) {
            std::fprintf(stderr, "call_setup_bench: sign-in failed\n");
            return bench_support::kFailed;
        }
        const int calls = bench_support::shortMode() ? kShortCalls : kFullCalls;
        CallFigures figures;
        figures.ice = ice;
        for (int i = 0; i < calls; ++i) {
            // Alternate who goes first, so that neither always meets a warmer server.
            const bool sdkFirst = i % 2 == 1;
            auto sdkTurn = [&] {
                if (!sdkMissing.isEmpty()) return;
                const auto ms = bench_support::sdkCallSetup(sfu, QStringLiteral("sdk-call-%1").arg(i), i, kTimeout);
                std::printf("%s, call %2d: SDK %s\n", sfuIceName(ice), i + 1, qPrintable(figure(ms.value_or(-1), "no frames")));
                if (ms) figures.sdk.push_back(*ms);
            };
            if (sdkFirst) sdkTurn();
            const double ms = oneCall(alice, bob, aliceId, bobId);
            std::printf("%s, call %2d: %s\n", sfuIceName(ice), i + 1, qPrintable(figure(ms, "no frames")));
            std::fflush(stdout);
            if (ms >= 0) figures.client.push_back(ms);
            if (!sdkFirst) sdkTurn();
        }
        rounds.push_back(std::move(figures));
    }
    const int width = 52;
    std::printf("\n%-*s %12s %12s  %s\n", width, "case", "measured", "target", "result");
    bool ran = true, met = true;
    for (const CallFigures& round : rounds) {
        const QString label =
            QStringLiteral("call setup, %1, answer to both frames (median)").arg(QLatin1String(sfuIceName(round.ice)));
        const double median = bench_support::median(round.client).value_or(-1);
        const double sdkMedian = bench_support::median(round.sdk).value_or(-1);
        const bool notBehind = sdkMedian < 0 || median <= sdkMedian;
        const bool caseMet = median >= 0 && median < kTargetMs && notBehind;
        // Where the SDK is there, a round without its figure did not run in full.
        ran = ran && median >= 0 && (!sdkMissing.isEmpty() || sdkMedian >= 0);
        met = met && caseMet;
        if (median < 0)
            std::printf("%-*s %12s %9.1f ms  %s\n", width, qPrintable(label), "-", kTargetMs, "not run");
        else
            std::printf("%-*s %9.1f ms %9.1f ms  %s\n", width, qPrintable(label), median, kTargetMs,
                        caseMet ? "met" : "MISSED");
        const char* sdkLabel = "  SDK of the same run, connect to both frames";
        if (sdkMedian < 0)
            std::printf("%-*s %12s\n", width, sdkLabel, "-");
        else
            std::printf("%-*s %9.1f ms %12s  %s\n", width, sdkLabel, sdkMedian, "client <=",
                        median >= 0 && notBehind ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return bench_support::exitCode(ran, met);
}
