#include "livekit_fixture.h"

#include "tests/support/await.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <sys/resource.h>

using namespace engine::media;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

class LiveKitLoadTest : public LiveKitFixture {};

// How much of a core one client takes to send a 1280x720, 30 fps camera as three simulcast
// layers. A measurement, not a check: run with QUENLO_MEDIA_MEASURE=1.
TEST_F(LiveKitLoadTest, SendingSimulcast720pCpu) {
    if (qEnvironmentVariableIsEmpty("QUENLO_MEDIA_MEASURE")) GTEST_SKIP() << "set QUENLO_MEDIA_MEASURE=1 to measure";
    auto alice = join("alice");
    testing_support::await(alice->local().setCameraEnabled(true));
    QTest::qWait(2000);  // encoder and bandwidth estimate settle
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(10000);
    const double share = (cpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    RecordProperty("cpu_cores", std::to_string(share));
    std::printf("one client sending 720p30 simulcast: %.0f%% of one core\n", share * 100);
    const auto rooms = sfu->rooms().value("rooms").toArray();
    for (const auto& r : rooms) {
        for (const auto& p : r.toObject().value("participants").toArray()) {
            for (const auto& t : p.toObject().value("tracks").toArray())
                std::printf("layers received by the server: %s\n",
                            QJsonDocument(t.toObject().value("layers").toArray()).toJson(QJsonDocument::Compact).constData());
        }
    }
}
