#include "livekit_fixture.h"

#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "tests/support/await.h"
#include "tests/support/core_pinning.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <sched.h>

using namespace engine::media;
using testing_support::await;
using testing_support::CorePinning;
using testing_support::waitUntil;

namespace {

struct ThreadInfo {
    QString name;
    int policy = SCHED_OTHER;
};

QList<ThreadInfo> threads() {
    QList<ThreadInfo> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const int policy = sched_getscheduler(static_cast<pid_t>(task.toInt()));
        if (policy < 0) continue;  // ended meanwhile
        out.append({QString::fromUtf8(comm.readAll().trimmed()), policy & ~SCHED_RESET_ON_FORK});
    }
    return out;
}

}  // namespace

// A dual-core computer: the process runs on two cores while a 1280x720 camera is sent as three
// simulcast layers and received in the same process.
class LiveKitSmallMachineTest : public LiveKitFixture {
protected:
    void SetUp() override {
        LiveKitFixture::SetUp();
        if (IsSkipped()) return;
        pinning_ = std::make_unique<CorePinning>(2);
        if (!pinning_->pinned()) GTEST_SKIP() << "cannot run on two cores here";
    }
    void TearDown() override { pinning_.reset(); }

    // Bob sends his camera, alice shows it.
    void startCamera() {
        alice = join("alice");
        bob = join("bob");
        await(bob->local().setCameraEnabled(true));
        ASSERT_TRUE(alice->log->waitFor("trackSubscribed:bob:camera"));
        auto pub = waitForPublication(*alice, "bob", "camera");
        ASSERT_NE(pub, nullptr);
        pub->videoTrack()->addSink(&probe);
        ASSERT_TRUE(waitUntil([&] { return probe.frames >= 10; }, std::chrono::seconds(10)))
            << "got " << probe.frames << " frames";
        pub->videoTrack()->removeSink(&probe);
    }

    std::unique_ptr<CorePinning> pinning_;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
    FrameProbe probe;
};

TEST_F(LiveKitSmallMachineTest, MediaThreadsAreOrdinaryAndTheCameraIsEncodedOnOneThread) {
    startCamera();
    if (HasFatalFailure()) return;
    // A real-time thread that keeps encoding would hold both cores against everything else.
    // The synthetic camera's capture thread is started as libwebrtc's camera module starts its own:
    // at high priority, outside every task queue.
    QStringList realTime;
    int encoderThreads = 0;
    int captureThreads = 0;
    for (const auto& t : threads()) {
        if (t.policy == SCHED_FIFO || t.policy == SCHED_RR) realTime.append(t.name);
        if (t.name == QLatin1String("EncoderQueue")) ++encoderThreads;  // libvpx's threads take its name
        if (t.name == QLatin1String("SynthCapture")) ++captureThreads;
    }
    EXPECT_TRUE(realTime.isEmpty()) << "real-time threads: " << realTime.join(", ").toStdString();
    EXPECT_EQ(captureThreads, 1) << "no capture thread of its own to check";
    EXPECT_EQ(encoderThreads, 1) << "more encoder threads than two cores can run side by side";
}

TEST_F(LiveKitSmallMachineTest, LeavingWithTheCameraOnIsPrompt) {
    startCamera();
    if (HasFatalFailure()) return;
    QElapsedTimer leave;
    leave.start();
    await(bob->room->disconnect());
    EXPECT_LT(leave.elapsed(), 2000) << "leaving waited behind the encoder";
    EXPECT_TRUE(alice->log->waitFor("participantDisconnected:bob"));
}
