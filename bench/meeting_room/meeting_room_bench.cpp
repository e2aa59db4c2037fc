// The meeting's video area with 9 and with 25 remote synthetic cameras through the test server,
// once with the server's full ICE agent (a default deployment) and once with ICE lite (the short
// run: full ICE only): the time from connect to the first remote frame and to every tile playing,
// frames drawn per second per tile, the client's CPU and RSS while they play, and the time to
// switch layouts, each beside its target. Beside the first frames, those of a peer on the official
// LiveKit Node SDK that joins the same cameras once the client has left. The cameras are published
// by this program started again with --publish (one process, one media room per camera), which
// reads its join tokens from stdin, says "ready" when every camera is published and leaves when
// stdin closes.
#include "bench/support/bench_run.h"
#include "bench/support/sdk_figures.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/video_view.h"
#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/meeting/widgets/video/room_layout_view.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "sfu_process.h"
#include "tests/support/await.h"
#include "tests/support/child_process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Targets.
constexpr double kFps9 = 15;
constexpr double kCores9 = 1.5;
constexpr double kRssMb9 = 350;
constexpr double kCores25 = 2.5;
constexpr double kSwitchMs = 50;
constexpr double kFirstFrameMs = 600;

// The publishers' cameras: a meeting camera's shape at a modest size, simulcast as the room
// publishes, so that LOW exists. The 25 cameras are lighter, or one publishing process could
// not keep them all going on a shared machine; their tiles ask for LOW either way.
constexpr VideoCaptureFormat kCameraFormat9{640, 360, 30};
constexpr VideoCaptureFormat kCameraFormat25{480, 270, 15};
// A short run only shows that every case still runs, on as few as two cores that carry the
// client, every publisher and the server under the sanitizers: its cameras are the smallest.
// 25 of them at 15 fps take those two cores whole (the client and the publishers about one
// each, and the server), and then the one thread that sends and receives for all publishers
// falls seconds behind: key frames come late, their connections time out, and the case fails
// for the rig, not for the client. At a slower rate there is room to spare.
constexpr VideoCaptureFormat kShortRunFormat9{320, 180, 15};
constexpr VideoCaptureFormat kShortRunFormat25{320, 180, 8};
constexpr auto kReadyTimeout = std::chrono::seconds(120);
constexpr auto kVideoTimeout = std::chrono::seconds(30);
const QSize kWindow(1600, 900);

LiveKitEngineOptions engineOptions() {
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    options.cpuAdaptation = false;
    return options;
}

RoomOptions cameraRoomOptions(VideoCaptureFormat format) {
    RoomOptions base;
    base.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
    base.defaultCameraCaptureOptions.format = format;
    RoomOptions options = app::meeting_media::roomOptions(base);
    // The publishers stand in for other people's computers: on this one they encode only the
    // layers the measured client receives, so that they take as little of its machine as can be.
    options.dynacast = true;
    return options;
}

// --publish URL WIDTH HEIGHT FPS: one media room per token line on stdin, each publishing a
// synthetic camera. Every room joins first, then the cameras start.
int publish(const QString& url, VideoCaptureFormat format) {
    LiveKitMediaEngine engine(engineOptions());
    std::vector<std::shared_ptr<MediaRoom>> rooms;
    std::string line;
    // They receive nothing of each other: otherwise every camera published would be offered to
    // every other room, which on a small machine leaves offers unanswered in the server's time.
    ConnectOptions sendOnly;
    sendOnly.autoSubscribe = false;
    try {
        while (std::getline(std::cin, line) && line != "end") {
            auto room = engine.createRoom(cameraRoomOptions(format));
            await(room->connect(url, QString::fromStdString(line), sendOnly));
            rooms.push_back(room);
        }
        for (auto& room : rooms) await(room->localParticipant()->setCameraEnabled(true));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "publisher: %s\n", e.what());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier stdinClosed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinClosed, &QSocketNotifier::activated, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
    });
    QCoreApplication::exec();
    for (auto& room : rooms) room->dispose();
    rooms.clear();
    // What waited on the rooms was told at once; one more turn of the loop lets it end, so that
    // nothing of a session is left at exit.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 0;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

double rssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The machine's load, which the figures depend on: the first three fields of /proc/loadavg.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Counts the paints of every video view it watches.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
    std::map<QObject*, quint64> paints;
};

struct Figures {
    int tiles = 0;
    double minFps = 0;
    double meanFps = 0;
    double cores = 0;
    double rss = 0;
    double switchMedianMs = 0;
    double switchMaxMs = 0;
    double firstFrameMs = -1;  // from connect to the first frame of a remote tile
    double allPlayingMs = -1;  // and to every tile playing
    // The SDK's, from its connect to the first frame of the first and of the last camera.
    double sdkFirstFrameMs = -1;
    double sdkAllPlayingMs = -1;
    QString quality;
    VideoCaptureFormat format{};
};

app::ParticipantModel member(qint64 id) {
    app::ParticipantModel p;
    p.userId = id;
    p.name = QStringLiteral("Camera %1").arg(id);
    p.micEnabled = 1;
    p.camEnabled = 1;
    p.role = app::meeting_role::kSpeaker;
    return p;
}

std::optional<Figures> runCase(int cameras, VideoCaptureFormat format, const QString& layoutId,
                               double measureSeconds, SfuIce ice, bool withSdk) {
    // A server of its own: the figures of one case never carry what the other left behind.
    SfuProcess sfu(ice);
    if (sfu.url().isEmpty()) {
        std::fprintf(stderr, "meeting_room_bench: %s\n", qPrintable(sfu.error()));
        return std::nullopt;
    }
    const QString roomName = QStringLiteral("bench-%1").arg(cameras);
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testing_support::killWithParent(publisher);
    publisher.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--publish"), sfu.url(), QString::number(format.width),
                     QString::number(format.height), QString::number(format.frameRate)});
    if (!publisher.waitForStarted()) return std::nullopt;
    for (int i = 0; i < cameras; ++i)
        publisher.write(sfu.token(roomName, QStringLiteral("u-%1").arg(i + 2)).toUtf8() + '\n');
    publisher.write("end\n");
    if (!waitUntil([&] { return publisher.canReadLine() || publisher.state() != QProcess::Running; },
                   kReadyTimeout) ||
        publisher.readLine().trimmed() != "ready") {
        std::fprintf(stderr, "meeting_room_bench: the publishers did not start\n");
        return std::nullopt;
    }

    LiveKitMediaEngine engine(engineOptions());
    auto room = engine.createRoom(app::meeting_media::roomOptions({}));
    QElapsedTimer sinceConnect;
    sinceConnect.start();
    await(room->connect(sfu.url(), sfu.token(roomName, QStringLiteral("u-1"))));
    Figures f;
    f.format = format;

    app::VideoSubscriptionManager subscriptions;
    app::MeetingVideoArea area(subscriptions, [](std::optional<qint64>, bool) {});
    area.setWideOverride(true);
    area.resize(kWindow);
    area.show();
    area.setLayoutId(layoutId);

    app::MeetingRoomState state;
    state.status = app::RoomStatus::connected;
    state.myUserId = 1;
    state.myRole = app::meeting_role::kSpeaker;
    state.room = room;
    // The cameras first, so that the grid's capacity holds them all; this client last.
    for (int i = 0; i < cameras; ++i) state.participants.append(member(i + 2));
    state.participants.append(member(1));
    const auto bump = [&] {
        ++state.roomVersion;
        area.setState(state);
    };
    QObject::connect(room.get(), &MediaRoom::trackPublished, &area, bump);
    QObject::connect(room.get(), &MediaRoom::trackSubscribed, &area, bump);
    QObject::connect(room.get(), &MediaRoom::trackUnsubscribed, &area, bump);
    bump();

    const auto remoteTiles = [&] {
        std::vector<app::VideoTile*> tiles;
        for (QWidget* w : area.layoutView()->placedTiles())
            if (auto* t = qobject_cast<app::VideoTile*>(w); t && !t->config().isLocal)
                tiles.push_back(t);
        return tiles;
    };
    const auto plays = [](app::VideoTile* t) { return t->videoView() && t->videoView()->framesReceived() > 0; };
    const bool playing = waitUntil(
        [&] {
            const auto tiles = remoteTiles();
            if (f.firstFrameMs < 0 && std::any_of(tiles.begin(), tiles.end(), plays))
                f.firstFrameMs = sinceConnect.nsecsElapsed() / 1e6;
            return int(tiles.size()) == cameras && std::all_of(tiles.begin(), tiles.end(), plays);
        },
        kVideoTimeout);
    f.allPlayingMs = sinceConnect.nsecsElapsed() / 1e6;
    if (!playing) {
        std::fprintf(stderr, "meeting_room_bench: %d cameras: not every tile plays (%zu tiles)\n",
                     cameras, remoteTiles().size());
        room->dispose();
        return std::nullopt;
    }
    QTest::qWait(1000);  // past the first key frames

    const auto tiles = remoteTiles();
    f.tiles = int(tiles.size());
    const auto wanted = subscriptions.wantedQuality(QStringLiteral("u-2"));
    f.quality = !wanted ? QStringLiteral("-")
                : *wanted == VideoQuality::Low ? QStringLiteral("LOW")
                : *wanted == VideoQuality::Medium ? QStringLiteral("MEDIUM")
                                                  : QStringLiteral("HIGH");
    PaintCounter counter;
    for (auto* t : tiles) t->videoView()->installEventFilter(&counter);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(int(measureSeconds * 1000));
    const double seconds = wall.nsecsElapsed() / 1e9;
    f.cores = (cpuSeconds() - cpu0) / seconds;
    f.rss = rssMb();
    std::vector<double> fps;
    for (auto* t : tiles) fps.push_back(counter.paints[t->videoView()] / seconds);
    for (auto* t : tiles) t->videoView()->removeEventFilter(&counter);
    f.minFps = *std::min_element(fps.begin(), fps.end());
    double sum = 0;
    for (double v : fps) sum += v;
    f.meanFps = sum / fps.size();

    // Layout switches, each until the area is drawn again.
    const QStringList order = {QStringLiteral("speaker"),  QStringLiteral("sidebar"),
                               QStringLiteral("l_top"),    QStringLiteral("l_bottom"),
                               QStringLiteral("surround"), layoutId};
    std::vector<double> switches;
    for (int round = 0; round < 2; ++round) {
        for (const QString& id : order) {
            QElapsedTimer t;
            t.start();
            area.setLayoutId(id);
            area.repaint();
            switches.push_back(t.nsecsElapsed() / 1e6);
            QTest::qWait(200);
        }
    }
    std::sort(switches.begin(), switches.end());
    f.switchMedianMs = switches[switches.size() / 2];
    f.switchMaxMs = switches.back();

    room->dispose();
    if (withSdk) {
        QTest::qWait(1000);  // the client's leave reaches the server
        if (const auto sdk = bench_support::sdkFirstFrames(sfu, roomName, QStringLiteral("sdk"), cameras, kVideoTimeout)) {
            f.sdkFirstFrameMs = sdk->firstMs;
            f.sdkAllPlayingMs = sdk->allMs;
        }
    }
    publisher.closeWriteChannel();
    if (!publisher.waitForFinished(10000)) {
        publisher.kill();
        std::fprintf(stderr, "meeting_room_bench: %d cameras: the publishers did not leave\n", cameras);
        return std::nullopt;
    }
    // A crash or a sanitizer's report in a publisher fails the case as one in the client would.
    if (publisher.exitStatus() != QProcess::NormalExit || publisher.exitCode() != 0) {
        if (publisher.exitStatus() == QProcess::NormalExit)
            std::fprintf(stderr, "meeting_room_bench: %d cameras: the publishers ended with exit code %d\n",
                         cameras, publisher.exitCode());
        else
            std::fprintf(stderr, "meeting_room_bench: %d cameras: the publishers crashed\n", cameras);
        return std::nullopt;
    }
    QTest::qWait(500);
    return f;
}

// The SDK's figure beside the client's: "-" when it gave none.
void sdkLine(const char* label, double sdkMs, double clientMs) {
    if (sdkMs < 0)
        std::printf("  %-38s %8s\n", label, "-");
    else
        std::printf("  %-38s %8.0f ms  client <= SDK  %s\n", label, sdkMs, clientMs <= sdkMs ? "ok" : "MISSED");
}

bool line(const char* label, double value, const char* unit, const char* relation, double target,
          bool met) {
    std::printf("  %-38s %8.1f %-5s  target %s %.1f  %s\n", label, value, unit, relation, target,
                met ? "ok" : "MISSED");
    return met;
}

// Prints one ICE mode's cases beside their targets; whether every target was met.
bool report(SfuIce ice, double measure, const std::optional<Figures>& nine,
            const std::optional<Figures>& twentyFive) {
    bool met = nine && twentyFive;
    std::printf("meeting video area, %s, remote synthetic simulcast cameras, window %dx%d, %.0f s "
                "each, load average %s\n",
                sfuIceName(ice), kWindow.width(), kWindow.height(), measure, qPrintable(loadAverage()));
    if (nine) {
        std::printf(" 9 cameras %dx%d@%d (grid_9, %d tiles at %s)\n", nine->format.width,
                    nine->format.height, nine->format.frameRate, nine->tiles,
                    qPrintable(nine->quality));
        met &= line("connect to first remote frame", nine->firstFrameMs, "ms", "<=", kFirstFrameMs,
                    nine->firstFrameMs >= 0 && nine->firstFrameMs <= kFirstFrameMs);
        sdkLine("  SDK of the same run", nine->sdkFirstFrameMs, nine->firstFrameMs);
        std::printf("  %-38s %8.0f ms\n", "connect to every tile playing", nine->allPlayingMs);
        sdkLine("  SDK, every camera's first frame", nine->sdkAllPlayingMs, nine->allPlayingMs);
        met &= nine->sdkFirstFrameMs < 0 || nine->firstFrameMs <= nine->sdkFirstFrameMs;
        met &= line("frames drawn per tile, slowest", nine->minFps, "fps", ">=", kFps9,
                    nine->minFps >= kFps9);
        std::printf("  %-38s %8.1f fps\n", "frames drawn per tile, mean", nine->meanFps);
        met &= line("client CPU", nine->cores, "cores", "<=", kCores9, nine->cores <= kCores9);
        met &= line("client RSS", nine->rss, "MB", "<=", kRssMb9, nine->rss <= kRssMb9);
        met &= line("layout switch, median", nine->switchMedianMs, "ms", "<", kSwitchMs,
                    nine->switchMedianMs < kSwitchMs);
        met &= line("layout switch, slowest", nine->switchMaxMs, "ms", "<", kSwitchMs,
                    nine->switchMaxMs < kSwitchMs);
    } else {
        std::printf(" 9 cameras: could not run\n");
    }
    if (twentyFive) {
        std::printf(" 25 cameras %dx%d@%d (grid_25, %d tiles at %s)\n", twentyFive->format.width,
                    twentyFive->format.height, twentyFive->format.frameRate, twentyFive->tiles,
                    qPrintable(twentyFive->quality));
        std::printf("  %-38s %8.0f ms\n", "connect to first remote frame", twentyFive->firstFrameMs);
        sdkLine("  SDK of the same run", twentyFive->sdkFirstFrameMs, twentyFive->firstFrameMs);
        std::printf("  %-38s %8.0f ms\n", "connect to every tile playing", twentyFive->allPlayingMs);
        sdkLine("  SDK, every camera's first frame", twentyFive->sdkAllPlayingMs, twentyFive->allPlayingMs);
        met &= twentyFive->quality == QLatin1String("LOW");
        std::printf("  %-38s %8.1f fps\n", "frames drawn per tile, slowest", twentyFive->minFps);
        std::printf("  %-38s %8.1f fps\n", "frames drawn per tile, mean", twentyFive->meanFps);
        met &= line("client CPU", twentyFive->cores, "cores", "<=", kCores25,
                    twentyFive->cores <= kCores25);
        std::printf("  %-38s %8.1f MB\n", "client RSS", twentyFive->rss);
        met &= line("layout switch, median", twentyFive->switchMedianMs, "ms", "<", kSwitchMs,
                    twentyFive->switchMedianMs < kSwitchMs);
        met &= line("layout switch, slowest", twentyFive->switchMaxMs, "ms", "<", kSwitchMs,
                    twentyFive->switchMaxMs < kSwitchMs);
    } else {
        std::printf(" 25 cameras: could not run\n");
    }
    std::fflush(stdout);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "--publish") {
        QCoreApplication app(argc, argv);
        return publish(QString::fromLocal8Bit(argv[2]),
                       {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])});
    }
    QApplication app(argc, argv);
    bench_support::limitShortRun("meeting_room_bench", bench_support::kShortRunLimitSeconds);
    const bool shortRun = bench_support::shortMode();
    const double measure = shortRun ? 3 : 10;
    bool sdkFatal = false;
    const bool withSdk = bench_support::sdkMissing("meeting_room_bench", &sdkFatal).isEmpty();
    if (sdkFatal) return bench_support::kFailed;
    bool ran = true, met = true;
    for (const SfuIce ice : {SfuIce::Full, SfuIce::Lite}) {
        // The short run fits in its time with the default mode only.
        if (shortRun && ice == SfuIce::Lite) break;
        const auto nine = runCase(9, shortRun ? kShortRunFormat9 : kCameraFormat9, QStringLiteral("grid_9"),
                                  measure, ice, withSdk);
        const auto twentyFive = runCase(25, shortRun ? kShortRunFormat25 : kCameraFormat25,
                                        QStringLiteral("grid_25"), measure, ice, withSdk);
        // Where the SDK is there, a case without its figures did not run in full.
        const auto sdkRan = [&](const std::optional<Figures>& f) { return !withSdk || (f && f->sdkAllPlayingMs >= 0); };
        ran = ran && nine && twentyFive && sdkRan(nine) && sdkRan(twentyFive);
        met = report(ice, measure, nine, twentyFive) && met;
    }
    return bench_support::exitCode(ran, met);
}
