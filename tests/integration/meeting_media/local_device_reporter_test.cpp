/*
 * Checks how the saved monitor devices are registered with the server: what the request holds,
 * what happens when the token has expired or the request fails, and when the heartbeat starts and
 * stops. The fixture signs in, saves two devices and captures the log; each test scripts the
 * server's answers for the one path, runs a reporter and counts the requests that arrived. Short
 * heartbeat intervals keep the timed tests quick, and their waits are chosen to span several
 * intervals.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QMutex>

#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/async/qt_task_runner.h"
#include "engine/channels/local_message_hub.h"
#include "engine/media/fake/fake_media_hub.h"
#include "features/meeting/services/local_device_reporter.h"
#include "tests/server/api_codes.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

// Scripts and request counts must use the same path, or a test would count requests to something
// else.
constexpr auto kPath = "/cameras/register-local";

// Debug lines written while it lives.
class LogCapture {
public:
    // Qt's message handler is a plain function pointer without a context argument, so the handler
    // and its list of lines are static. The previous handler is kept and put back on destruction.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList lines() { return lines_; }
    static void clear() { lines_.clear(); }

private:
    // Takes messages of every level and passes none on, so they aren't printed while the capture
    // lives. Failing checks therefore print the collected lines themselves.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        lines_ << text;
    }
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// alice is signed in; the reporter goes through the shared client of the fixture.
class LocalDeviceReporterTest : public SignedInServerTest {
protected:
    void SetUp() override {
        SignedInServerTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // The lines are static and outlive each fixture, so those of the previous test are dropped
        // here.
        LogCapture::clear();
        await(settings_.load(prefs_));
        // The three lists belong together by position: cap-1 has "Capture A" and mic-a, cap-2 has
        // mic-b. The label list is one shorter on purpose, which leaves cap-2 without a label.
        await(settings_.setMonitorSources({"cap-1", "cap-2"}, {"Capture A"}, {"mic-a", "mic-b"}));
    }

    int reports() const { return server_.requestCount("POST", kPath); }
    // Reads the latest request without checking that there is one, so callers assert on reports()
    // first.
    QByteArray lastAuthorization() const {
        return lastRequest("POST", kPath)->header("Authorization");
    }

    // Fields are built in this order: the hub before the audio devices that use its app side, and
    // both before the settings, whose lambdas return audio_ and media_.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    WindowsAudioDevices audio_{&hub_.appSide()};
    std::shared_ptr<engine::media::FakeMediaHub> media_ =
        std::make_shared<engine::media::FakeMediaHub>();
    DeviceSettings settings_{[this]() -> WindowsAudioDevices& { return audio_; },
                             [this] { return media_; }};
    LogCapture log_;
};

TEST_F(LocalDeviceReporterTest, ReportsTheSavedDevicesWithTheBearerToken) {
    server_.script("POST", kPath, Script::reply(0).withData(QJsonArray()));
    LocalDeviceReporter reporter(*dio_, settings_);
    await(reporter.report());
    ASSERT_EQ(reports(), 1);
    const QJsonArray devices = jsonBody(*lastRequest("POST", kPath)).value("devices").toArray();
    ASSERT_EQ(devices.size(), 2);
    // The second device is the telling one: its missing label is sent as an empty string, and its
    // sound device is still the right one.
    EXPECT_EQ(
        devices[1].toObject(),
        (QJsonObject{{"device_id", "cap-2"}, {"device_label", ""}, {"audio_device_id", "mic-b"}}));
    EXPECT_EQ(lastAuthorization(), "Bearer " + tokens_->accessToken()->toUtf8());
}

TEST_F(LocalDeviceReporterTest, AnUnpluggedDeviceIsLeftOutWithItsLabelAndSound) {
    server_.script("POST", kPath, Script::reply(0).withData(QJsonArray()));
    LocalDeviceReporter reporter(*dio_, settings_);
    // cam-0 is present but not saved, cap-1 is saved but not present, so only cap-2 remains. It
    // must keep mic-b and the empty label, not move up to the values of cap-1.
    reporter.setPresentDevices({"cam-0", "cap-2"});
    await(reporter.report());
    ASSERT_EQ(reports(), 1);
    EXPECT_EQ(jsonBody(*lastRequest("POST", kPath)).value("devices").toArray(),
              (QJsonArray{QJsonObject{
                  {"device_id", "cap-2"}, {"device_label", ""}, {"audio_device_id", "mic-b"}}}));

    // With none of them there, nothing is registered at all.
    reporter.setPresentDevices({"cam-0"});
    await(reporter.report());
    // Still the one request from before: the second report() ended without sending an empty list.
    EXPECT_EQ(reports(), 1);
}

TEST_F(LocalDeviceReporterTest, WithoutSavedDevicesNothingIsSent) {
    await(settings_.setMonitorSources({}, {}, {}));
    LocalDeviceReporter reporter(*dio_, settings_, std::chrono::milliseconds(20));
    await(reporter.report());
    reporter.startHeartbeat();
    // Room for about six ticks of 20 ms, so the heartbeat is covered as well as the direct report.
    QTest::qWait(120);
    EXPECT_EQ(reports(), 0);
}

// The same refusal code sent with different HTTP statuses; the client has to recognise an expired
// token in either form.
struct RefusalCase {
    const char* name;
    int httpStatus;
};

class ExpiredToken : public LocalDeviceReporterTest,
                     public ::testing::WithParamInterface<RefusalCase> {};

// A meeting outlives an access token; the report must keep working after the hourly refresh.
TEST_P(ExpiredToken, IsRefreshedAndTheReportSentAgain) {
    const QByteArray before = "Bearer " + tokens_->accessToken()->toUtf8();
    // The refusal is used up after one request, and the script below then answers the repeated
    // one.
    server_.script("POST", kPath,
                   Script::reply(testserver::api_codes::kTokenInvalid)
                       .withHttpStatus(GetParam().httpStatus)
                       .withTimes(1));
    server_.script("POST", kPath, Script::reply(0).withData(QJsonArray()));
    LocalDeviceReporter reporter(*dio_, settings_);
    await(reporter.report());
    EXPECT_EQ(server_.requestCount("POST", "/auth/refresh"), 1);
    ASSERT_EQ(reports(), 2);
    // The second attempt must carry the new token; sending the old header again would also give
    // two requests.
    EXPECT_NE(lastAuthorization(), before);
    EXPECT_EQ(lastAuthorization(), "Bearer " + tokens_->accessToken()->toUtf8());
    // A refusal that the refresh has cured is not a failed report, so nothing about it may be
    // logged.
    EXPECT_TRUE(LogCapture::lines().filter("register-local failed").isEmpty())
        << LogCapture::lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Replies, ExpiredToken,
                         ::testing::Values(RefusalCase{"code20002", 200},
                                           RefusalCase{"http401", 401}),
                         [](const auto& info) { return std::string(info.param.name); });

// The script is a function of the token because the token exists only after sign-in, long after
// the table of cases is built.
struct FailureCase {
    const char* name;
    std::function<Script(const QString& token)> script;
};

class Failure : public LocalDeviceReporterTest,
                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, IsLoggedWithoutTheTokenAndNeverThrows) {
    const QString token = *tokens_->accessToken();
    server_.script("POST", kPath, GetParam().script(token));
    LocalDeviceReporter reporter(*dio_, settings_);
    EXPECT_NO_THROW(await(reporter.report()));
    const QStringList lines = LogCapture::lines().filter("register-local failed");
    // Exactly one line for one failed report, whatever the kind of failure.
    ASSERT_EQ(lines.size(), 1) << LogCapture::lines().join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("[MeetingRoom] "));
    // Searches all captured lines, not just the reporter's own, so a token logged by the client
    // underneath would be found too.
    EXPECT_FALSE(LogCapture::lines().join('\n').contains(token));
}

// The first two replies send the token back in their message, which is what a careless log line
// would repeat. The other two fail without a usable answer: a body that isn't JSON and a dropped
// connection.
INSTANTIATE_TEST_SUITE_P(
    Replies, Failure,
    ::testing::Values(
        FailureCase{"serverErrorEchoingTheHeader",
                    [](const QString& t) {
                        return Script::status(500).withMessage("rejected Authorization: Bearer " +
                                                               t);
                    }},
        FailureCase{
            "refusedWithACode",
            [](const QString& t) { return Script::reply(40001, "Bearer " + t + " may not"); }},
        FailureCase{"notJson",
                    [](const QString&) { return Script::reply(0).withRawBody("<html>"); }},
        FailureCase{"dropped", [](const QString&) { return Script::dropConnection(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalDeviceReporterTest, TheHeartbeatReportsUntilDisposedAndCannotRestart) {
    server_.script("POST", kPath, Script::reply(0).withData(QJsonArray()));
    LocalDeviceReporter reporter(*dio_, settings_, std::chrono::milliseconds(40));
    reporter.startHeartbeat();
    reporter.startHeartbeat();  // one timer, not two
    // Two requests are needed to show that the timer repeats; one could be a single report at the
    // start.
    ASSERT_TRUE(waitUntil([&] { return reports() >= 2; }, std::chrono::milliseconds(3000)));
    reporter.dispose();
    EXPECT_FALSE(reporter.isHeartbeatRunning());
    QTest::qWait(100);  // a request sent before dispose may still land
    const int afterDispose = reports();
    // dispose() is final: a later start must leave the heartbeat off.
    reporter.startHeartbeat();
    EXPECT_FALSE(reporter.isHeartbeatRunning());
    // Five intervals of 40 ms, enough for a timer that was still running to show up in the count.
    QTest::qWait(200);
    EXPECT_EQ(reports(), afterDispose);
}

TEST_F(LocalDeviceReporterTest, AReporterDestroyedWithARequestInFlightLeavesNothingBehind) {
    // The answer is held back for 150 ms, so the reporter can be destroyed while its request is
    // still open.
    server_.script("POST", kPath, Script::reply(0).withData(QJsonArray()).withDelay(150));
    {
        auto reporter =
            std::make_unique<LocalDeviceReporter>(*dio_, settings_, std::chrono::milliseconds(30));
        // The returned task is deliberately not awaited; waiting for it would outlast the very
        // moment under test.
        reporter->report();
        reporter->startHeartbeat();
        ASSERT_TRUE(waitUntil([&] { return reports() >= 1; }));
    }
    // The delayed reply reaches a coroutine whose reporter is gone; no tick comes after.
    QTest::qWait(400);
    // By now the delayed answer is long through. The next 300 ms would hold ten more ticks of 30
    // ms if the timer had survived its reporter.
    const int settled = reports();
    QTest::qWait(300);
    EXPECT_EQ(reports(), settled);
}

}  // namespace
}  // namespace app::testing
