// From the callee's answer to the first frame of the other side's camera on both clients, once
// against a media server with a full ICE agent (a default deployment) and once with ICE lite.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_run.h"
#include "call_client.h"
#include "call_sfu.h"
#include "core/storage/server_config.h"
#include "engine/media/video_track.h"
#include "features/call/widgets/call_tracks.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"

namespace {

constexpr double kTargetMs = 1000;
constexpr int kShortCalls = 3;
constexpr int kFullCalls = 11;
constexpr int kTimeoutMs = 15000;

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

    std::vector<std::pair<SfuIce, double>> medians;
    for (const SfuIce ice : {SfuIce::Full, SfuIce::Lite}) {
        CallSfu sfu(ice);
        if (!sfu.isRunning()) {
            std::fprintf(stderr, "call_setup_bench: %s\n", qPrintable(sfu.error()));
            return bench_support::kFailed;
        }
        server.setMediaRoom(sfu.settings());
        CallClient alice("alice", "pw-alice");
        CallClient bob("bob", "pw-bob");
        if (!alice.signIn() || !bob.signIn()) {
            std::fprintf(stderr, "call_setup_bench: sign-in failed\n");
            return bench_support::kFailed;
        }
        const int calls = bench_support::shortMode() ? kShortCalls : kFullCalls;
        std::vector<double> times;
        for (int i = 0; i < calls; ++i) {
            const double ms = oneCall(alice, bob, aliceId, bobId);
            std::printf(
                "%s, call %2d: %s\n", sfuIceName(ice), i + 1,
                ms < 0 ? "no frames" : qPrintable(QStringLiteral("%1 ms").arg(ms, 0, 'f', 0)));
            if (ms >= 0) times.push_back(ms);
        }
        double median = -1;
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            median = times[times.size() / 2];
        }
        medians.emplace_back(ice, median);
    }
    const int width = 52;
    std::printf("\n%-*s %12s %12s  %s\n", width, "case", "measured", "target", "result");
    bool ran = true, met = true;
    for (const auto& [ice, median] : medians) {
        const QString label = QStringLiteral("call setup, %1, answer to both frames (median)").arg(QLatin1String(sfuIceName(ice)));
        const bool caseMet = median >= 0 && median < kTargetMs;
        ran = ran && median >= 0;
        met = met && caseMet;
        if (median < 0)
            std::printf("%-*s %12s %9.1f ms  %s\n", width, qPrintable(label), "-", kTargetMs, "not run");
        else
            std::printf("%-*s %9.1f ms %9.1f ms  %s\n", width, qPrintable(label), median, kTargetMs,
                        caseMet ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return bench_support::exitCode(ran, met);
}
