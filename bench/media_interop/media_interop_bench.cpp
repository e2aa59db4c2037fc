// From connect to the first decoded remote frame: the project's client beside the official
// LiveKit Node SDK, measured in one run against one test server, once with the server's full ICE
// agent (a default deployment) and once with ICE lite. A client publishes its 1280x720 simulcast
// camera; then each client joins in turn, times its first frame and leaves. Prints the median of
// each beside the target, for each ICE mode. Then the encoder CPU of one such publisher whose
// two viewers both take the low layer, without and with dynacast (the server's word on which
// layers are received), and the CPU of a client that sends such a camera alone, once its three
// layers reach the server. QUENLO_BENCH_SHORT=1 joins each twice, measures briefly and fails only
// when a case gives no figure; where npm could not be reached to install the SDK, it exits 77
// (skipped), except under CI (CI=true), which reaches npm and must run it.
#include "bench/support/bench_run.h"
#include "bench/support/sdk_figures.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_sink.h"
#include "engine/media/video_track.h"
#include "tests/integration/media_livekit/sfu_process.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace engine::media;

namespace {

constexpr int kJoins = 5;
// The client's median is at most this, and never above the SDK's of the same run.
constexpr double kFirstFrameTargetMs = 600;
// With dynacast the publisher encodes at most this share of what it does without.
constexpr double kDynacastCpuTargetShare = 0.5;
constexpr int kViewers = 2;
// The server stops a quality nobody wants after 2 s, and layers count as gone 1.5 s later.
constexpr auto kDynacastSettle = std::chrono::seconds(5);
constexpr auto kCpuWindow = std::chrono::seconds(10);
constexpr auto kShortCpuWindow = std::chrono::seconds(3);
// The encoder and the bandwidth estimate settle before a sender's CPU is counted.
constexpr auto kSendSettle = std::chrono::seconds(2);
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

// CPU seconds of this process's threads named name (libvpx's threads take their queue's name).
double threadCpuSeconds(const QString& name) {
    double ticks = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(open + 1, close - open - 1) != name.toUtf8()) continue;
        // After the name: state, then fields 4.., of which utime and stime are the 14th and 15th.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12) ticks += fields[11].toDouble() + fields[12].toDouble();
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

std::unique_ptr<LiveKitMediaEngine> makeEngine() {
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    options.cpuAdaptation = false;
    return std::make_unique<LiveKitMediaEngine>(options);
}

RoomOptions roomOptions(bool dynacast = false) {
    RoomOptions options;
    options.adaptiveStream = false;
    options.dynacast = dynacast;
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
    const auto frames = bench_support::sdkFirstFrames(sfu, kRoom, QStringLiteral("sdk-%1").arg(n), 1, kFrameTimeout);
    return frames ? std::optional(frames->firstMs) : std::nullopt;
}

// A 1280x720 simulcast publisher with two viewers on the low layer: the CPU share of one core
// that its encoder threads take, or nothing when the viewers saw no picture.
std::optional<double> lowViewersEncoderCpu(const SfuProcess& sfu, bool dynacast) {
    const QString room = dynacast ? QStringLiteral("cpu-dynacast") : QStringLiteral("cpu-plain");
    auto publisherEngine = makeEngine();
    auto publisher = publisherEngine->createRoom(roomOptions(dynacast));
    std::vector<std::unique_ptr<LiveKitMediaEngine>> engines;
    std::vector<std::shared_ptr<MediaRoom>> viewers;
    std::vector<std::unique_ptr<FirstFrame>> probes(kViewers);
    std::vector<std::shared_ptr<VideoTrack>> tracks(kViewers);
    std::optional<double> share;
    try {
        testing_support::await(publisher->connect(sfu.url(), sfu.token(room, QStringLiteral("publisher"))));
        testing_support::await(publisher->localParticipant()->setCameraEnabled(true));
        for (int i = 0; i < kViewers; ++i) {
            engines.push_back(makeEngine());
            auto viewer = engines.back()->createRoom(roomOptions());
            probes[i] = std::make_unique<FirstFrame>();
            QObject::connect(viewer.get(), &MediaRoom::trackSubscribed, viewer.get(),
                             [&, i](std::shared_ptr<MediaTrack>, std::shared_ptr<RemoteTrackPublication> pub,
                                    std::shared_ptr<RemoteParticipant>) {
                                 if (pub->kind() != TrackKind::Video || tracks[i]) return;
                                 pub->setVideoQuality(VideoQuality::Low);
                                 tracks[i] = pub->videoTrack();
                                 if (tracks[i]) tracks[i]->addSink(probes[i].get());
                             });
            testing_support::await(viewer->connect(sfu.url(), sfu.token(room, QStringLiteral("viewer-%1").arg(i))));
            viewers.push_back(viewer);
        }
        const bool seen = testing_support::waitUntil(
            [&] { return std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p->seen; }); },
            kFrameTimeout);
        if (seen) {
            QTest::qWait(int(std::chrono::milliseconds(kDynacastSettle).count()));
            const double before = threadCpuSeconds(QStringLiteral("EncoderQueue"));
            QElapsedTimer wall;
            wall.start();
            const auto window = bench_support::shortMode() ? kShortCpuWindow : kCpuWindow;
            QTest::qWait(int(std::chrono::milliseconds(window).count()));
            share = (threadCpuSeconds(QStringLiteral("EncoderQueue")) - before) / (wall.elapsed() / 1000.0);
        } else {
            std::fprintf(stderr, "dynacast %d: the viewers saw no picture\n", dynacast);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dynacast %d: %s\n", dynacast, e.what());
    }
    for (int i = 0; i < kViewers; ++i)
        if (tracks[i]) tracks[i]->removeSink(probes[i].get());
    tracks.clear();
    for (auto& v : viewers) v->dispose();
    publisher->dispose();
    return share;
}

// CPU seconds of this whole process.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The layers of identity's camera that reach the server now, sorted.
QStringList cameraLayersAtServer(const SfuProcess& sfu, const QString& identity) {
    QStringList layers;
    for (const auto& r : sfu.rooms().value(QStringLiteral("rooms")).toArray())
        for (const auto& p : r.toObject().value(QStringLiteral("participants")).toArray()) {
            if (p.toObject().value(QStringLiteral("identity")).toString() != identity) continue;
            for (const auto& t : p.toObject().value(QStringLiteral("tracks")).toArray())
                if (t.toObject().value(QStringLiteral("source")).toString() == QLatin1String("CAMERA"))
                    for (const auto& l : t.toObject().value(QStringLiteral("layers")).toArray()) layers.append(l.toString());
        }
    layers.sort();
    return layers;
}

// One client alone in a room sending its 1280x720 camera as three simulcast layers: the share of
// one core its whole process takes, once the three reach the server; nothing when they do not.
std::optional<double> sendingCpu(const SfuProcess& sfu) {
    const QString identity = QStringLiteral("sender");
    auto engine = makeEngine();
    auto room = engine->createRoom(roomOptions());
    std::optional<double> share;
    try {
        testing_support::await(room->connect(sfu.url(), sfu.token(QStringLiteral("cpu-send"), identity)));
        testing_support::await(room->localParticipant()->setCameraEnabled(true));
        const QStringList all{QStringLiteral("f"), QStringLiteral("h"), QStringLiteral("q")};
        if (testing_support::waitUntil([&] { return cameraLayersAtServer(sfu, identity) == all; }, kFrameTimeout)) {
            QTest::qWait(int(std::chrono::milliseconds(kSendSettle).count()));
            const double before = processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            const auto window = bench_support::shortMode() ? kShortCpuWindow : kCpuWindow;
            QTest::qWait(int(std::chrono::milliseconds(window).count()));
            share = (processCpuSeconds() - before) / (wall.elapsed() / 1000.0);
        } else {
            std::fprintf(stderr, "sending: the server has the layers [%s], not f, h and q\n",
                         qPrintable(cameraLayersAtServer(sfu, identity).join(QStringLiteral(", "))));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sending: %s\n", e.what());
    }
    room->dispose();
    return share;
}

void print(const char* label, const std::vector<double>& ms, int tries) {
    if (ms.empty()) {
        std::printf("  %-26s  no frame in %d joins\n", label, tries);
        return;
    }
    std::printf("  %-26s  %6.0f ms  (median of %zu; %.0f..%.0f)\n", label, *bench_support::median(ms), ms.size(),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

// The first frames of the client's and the SDK's joins against one server.
struct FirstFrames {
    SfuIce ice = SfuIce::Full;
    int joins = 0;
    std::vector<double> client, sdk;

    bool complete() const { return int(client.size()) == joins && int(sdk.size()) == joins; }
    std::optional<double> clientMedian() const { return bench_support::median(client); }
    std::optional<double> sdkMedian() const { return bench_support::median(sdk); }
    bool met() const { return complete() && *clientMedian() <= kFirstFrameTargetMs && *clientMedian() <= *sdkMedian(); }
};

// A server of its own with that ICE, a publisher, and the joins, the two clients taking turns.
std::optional<FirstFrames> firstFrames(SfuIce ice, int joins, QString* error) {
    SfuProcess sfu(ice);
    if (sfu.url().isEmpty()) {
        *error = sfu.error();
        return std::nullopt;
    }
    auto publisherEngine = makeEngine();
    auto publisher = publisherEngine->createRoom(roomOptions());
    try {
        testing_support::await(
            publisher->connect(sfu.url(), sfu.token(kRoom, QStringLiteral("publisher"))));
        testing_support::await(publisher->localParticipant()->setCameraEnabled(true));
    } catch (const std::exception& e) {
        *error = QStringLiteral("the publisher could not start: ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    QTest::qWait(1000);  // the publisher's layers reach the server

    // One engine for the joining client, as the application keeps one for its rooms.
    auto engine = makeEngine();
    FirstFrames figures;
    figures.ice = ice;
    figures.joins = joins;
    for (int n = 0; n < joins; ++n) {
        // Alternate who goes first, so that neither always meets a warmer server.
        for (int turn = 0; turn < 2; ++turn) {
            const bool sdkTurn = (turn == 0) == (n % 2 == 1);
            auto ms = sdkTurn ? sdkJoin(sfu, n) : clientJoin(sfu, *engine, n);
            if (ms) (sdkTurn ? figures.sdk : figures.client).push_back(*ms);
            QTest::qWait(300);  // the leave settles
        }
    }
    publisher->dispose();
    std::printf("connect to first decoded remote frame, %s (publisher: 1280x720 simulcast camera, %d "
                "joins each)\n",
                sfuIceName(ice), joins);
    print("project's client", figures.client, joins);
    print("LiveKit Node SDK", figures.sdk, joins);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench_support::limitShortRun("media_interop_bench", bench_support::kShortRunLimitSeconds);
    const bool shortRun = bench_support::shortMode();
    auto fail = [&](const QString& why) {
        std::fprintf(stderr, "media_interop_bench: %s\n", qPrintable(why));
        return bench_support::kFailed;
    };
    bool sdkFatal = false;
    if (!bench_support::sdkMissing("media_interop_bench", &sdkFatal).isEmpty())
        return sdkFatal ? bench_support::kFailed : kSkipped;
    const int joins = shortRun ? kShortJoins : kJoins;
    std::vector<FirstFrames> modes;
    for (const SfuIce ice : {SfuIce::Full, SfuIce::Lite}) {
        QString error;
        const auto figures = firstFrames(ice, joins, &error);
        if (!figures) return fail(error);
        modes.push_back(*figures);
    }

    SfuProcess sfu;
    if (sfu.url().isEmpty()) return fail(sfu.error());
    // The two publishers one after the other, so that neither encodes beside the other.
    const auto plainCpu = lowViewersEncoderCpu(sfu, false);
    const auto dynacastCpu = lowViewersEncoderCpu(sfu, true);
    const auto senderCpu = sendingCpu(sfu);

    const bool cpuMet = plainCpu && dynacastCpu && *dynacastCpu <= *plainCpu * kDynacastCpuTargetShare;
    auto cell = [](std::optional<double> v, const char* unit, double scale) {
        return v ? QStringLiteral("%1 %2").arg(*v * scale, 0, 'f', 0).arg(QLatin1String(unit)) : QStringLiteral("-");
    };
    std::printf("\n%-58s %12s %26s  %s\n", "case", "measured", "target", "result");
    bool firstFrameMet = true, ran = true;
    for (const FirstFrames& f : modes) {
        firstFrameMet = firstFrameMet && f.met();
        ran = ran && f.clientMedian() && f.sdkMedian();
        const QString label = QStringLiteral("client, %1: connect to first remote frame (median)").arg(QLatin1String(sfuIceName(f.ice)));
        std::printf("%-58s %12s %26s  %s\n", qPrintable(label), qPrintable(cell(f.clientMedian(), "ms", 1)),
                    qPrintable(QStringLiteral("<= %1 ms and <= SDK %2").arg(kFirstFrameTargetMs).arg(cell(f.sdkMedian(), "ms", 1))),
                    f.met() ? "met" : "MISSED");
        std::printf("%-58s %12s %26s\n", "  SDK of the same run (median)", qPrintable(cell(f.sdkMedian(), "ms", 1)), "");
    }
    std::printf("%-58s %12s %26s\n", "720p simulcast publisher, 2 viewers at LOW: encoder CPU",
                qPrintable(cell(plainCpu, "%", 100)), "without dynacast");
    std::printf("%-58s %12s %26s  %s\n", "  the same with dynacast",
                qPrintable(cell(dynacastCpu, "%", 100)),
                qPrintable(QStringLiteral("<= %1 % of without").arg(kDynacastCpuTargetShare * 100, 0, 'f', 0)),
                cpuMet ? "met" : "MISSED");
    std::printf("%-58s %12s %26s\n", "720p simulcast sender alone, 3 layers at the server: CPU",
                qPrintable(cell(senderCpu, "%", 100)), "the whole process");
    ran = ran && plainCpu && dynacastCpu && senderCpu;
    return bench_support::exitCode(ran, firstFrameMet && cpuMet);
}
