#include "interop_fixture.h"

#include "tests/support/await.h"
#include "tests/support/missing_service.h"

#include <QProcess>
#include <QUuid>
#include <QtEndian>
#include <cmath>

using namespace engine::media;

namespace {

constexpr int kProbeRate = 48000;
constexpr int kRecordTimeoutMs = 10000;

}  // namespace

void InteropFixture::SetUp() {
    LiveKitFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bool unreachable = false;
    const QString reason = SdkPeer::unavailableReason(&unreachable);
    if (reason.isEmpty()) return;
    if (unreachable) QUENLO_MISSING("the LiveKit SDK peer: " + reason.toStdString());
    FAIL() << reason.toStdString();
}

std::unique_ptr<SdkPeer> InteropFixture::startSdk(const QString& identity,
                                                  const QString& videoSize) {
    return std::make_unique<SdkPeer>(*sfu, SdkPeer::Options{room, identity, videoSize});
}

std::unique_ptr<LiveKitFixture::Client> InteropFixture::joinClient(const QString& identity,
                                                                   const QString& audioSink) {
    if (audioSink.isEmpty()) return join(identity, true);
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = LiveKitEngineOptions::AudioInput::SyntheticTone;
    options.playAudio = true;
    options.cpuAdaptation = false;
    auto client = std::make_unique<Client>();
    client->engine = std::make_unique<LiveKitMediaEngine>(options);
    testing_support::await(client->engine->setAudioOutputDevice(audioSink));
    RoomOptions roomOptions;
    roomOptions.adaptiveStream = false;
    roomOptions.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
    roomOptions.defaultAudioCaptureOptions.noiseSuppression = false;
    roomOptions.defaultAudioCaptureOptions.autoGainControl = false;
    client->room = client->engine->createRoom(roomOptions);
    client->log = std::make_unique<MediaRoomEventLog>(client->room.get());
    testing_support::await(
        client->room->connect(sfu->url(), sfu->token(room, identity, identity.toUpper())));
    return client;
}

PulseProbeSink::PulseProbeSink() {
    if (qEnvironmentVariableIsEmpty("QUENLO_TEST_PULSE")) return;
    const QString name =
        QStringLiteral("quenlo_interop_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QProcess load;
    load.start(QStringLiteral("pactl"),
               {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=") + name});
    if (!load.waitForFinished(5000) || load.exitCode() != 0) return;
    module_ = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
    if (!module_.isEmpty()) name_ = name;
}

PulseProbeSink::~PulseProbeSink() {
    if (!module_.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
}

double PulseProbeSink::recordRms(int milliseconds) const {
    QProcess rec;
    rec.start(
        QStringLiteral("parec"),
        {QStringLiteral("--device=") + name_ + QStringLiteral(".monitor"), QStringLiteral("--raw"),
         QStringLiteral("--latency-msec=50"), QStringLiteral("--format=s16le"),
         QStringLiteral("--rate=") + QString::number(kProbeRate), QStringLiteral("--channels=1")});
    // The recording stream takes a while to start on a busy machine: read until enough came. The
    // event loop keeps running meanwhile, so that the client answers the server's offers (a track
    // subscribed a moment ago plays only once its answer is sent).
    const qsizetype wanted = qsizetype(kProbeRate) * milliseconds / 1000 * 2;
    QByteArray pcm;
    testing_support::waitUntil(
        [&] {
            pcm += rec.readAllStandardOutput();
            return pcm.size() >= wanted || rec.state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(kRecordTimeoutMs));
    rec.kill();
    rec.waitForFinished(3000);
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0) return 0;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(samples));
}
