/*
 * Runs CameraSourceRegistrar against the test server and checks both ends of a save: the camera
 * list the server returns for the meeting and the device selection held in DeviceSettings. A save
 * goes to the registration endpoint first and then to the meeting's bind path, and the local
 * selection changes only once both have succeeded. The failure cases script one of the two
 * endpoints and compare the thrown error's text. The choice of channels to bind is also tested
 * alone, through the static boundChannelIds, with no server involved.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/network/api_exception.h"
#include "core/network/http_request_error.h"
#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/async/qt_task_runner.h"
#include "engine/channels/local_message_hub.h"
#include "engine/media/fake/fake_media_hub.h"
#include "features/meeting/services/camera_api.h"
#include "features/meeting/services/camera_source_registrar.h"
#include "tests/server/api_codes.h"
#include "tests/server/meeting_records.h"
#include "tests/server/meeting_store.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"

namespace app::testing {
namespace {

using testing_support::await;
using testserver::Script;

constexpr auto kRegister = "/cameras/register-local";

// alice is signed in and hosts one meeting; a device is already saved from an earlier meeting.
class CameraSourceRegistrarTest : public SignedInServerTest {
protected:
    // The base fixture has to run first: it supplies the signed-in client, the users, the server
    // and the preference store used below.
    void SetUp() override {
        SignedInServerTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would dereference a client that may not exist.
        if (HasFatalFailure()) return;
        cameras_ = std::make_unique<CameraApi>(*dio_);
        registrar_ = std::make_unique<CameraSourceRegistrar>(*dio_, *cameras_, settings_);
        testserver::Meeting m;
        m.title = QStringLiteral("Weekly");
        m.hostId = alice_;
        meetingId_ = server_.meetings().addMeeting(m).id;
        await(settings_.load(prefs_));
        // The failure cases rely on this earlier selection: a failed save must leave exactly
        // "old-cam" behind.
        await(settings_.setMonitorSources({"old-cam"}, {"Old"}, {""}));
    }

    // The names and audio ids are fixed and matched to the ids by position, so callers pass two
    // ids: the first becomes "Stage" with "mic-1", the second "Desk" with no audio.
    QCoro::Task<void> save(QStringList ids) {
        return registrar_->save(meetingId_, ids, {"Stage", "Desk"}, {"mic-1", ""});
    }
    QString meetingBind() const {
        return QStringLiteral("/meetings/%1/cameras").arg(meetingId_);
    }

    // The declaration order matters: audio_ keeps a pointer into hub_, and settings_ reaches
    // audio_ and media_ through its lambdas, so each is built before its user and destroyed after
    // it.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    WindowsAudioDevices audio_{&hub_.appSide()};
    std::shared_ptr<engine::media::FakeMediaHub> media_ =
        std::make_shared<engine::media::FakeMediaHub>();
    DeviceSettings settings_{[this]() -> WindowsAudioDevices& { return audio_; },
                             [this] { return media_; }};
    // Made in SetUp, once the shared client exists.
    std::unique_ptr<CameraApi> cameras_;
    // Holds references to cameras_ and settings_, so it is declared after both and destroyed
    // before them.
    std::unique_ptr<CameraSourceRegistrar> registrar_;
    qint64 meetingId_ = 0;
};

TEST_F(CameraSourceRegistrarTest, RegistersBindsAndThenKeepsTheSelection) {
    await(save({"cam-1", "cam-2"}));
    const QList<CameraPlayItem> list = await(cameras_->getCameraPlayList(meetingId_));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "Stage");
    EXPECT_EQ(list[0].localDeviceId, "cam-1");
    EXPECT_EQ(list[0].localAudioDeviceId, "mic-1");
    // Ownership is decided by the user id passed in, so the same entry is alice's and not bob's.
    EXPECT_TRUE(list[0].isMine(alice_));
    EXPECT_FALSE(list[0].isMine(bob_));
    EXPECT_EQ(list[1].name, "Desk");
    EXPECT_EQ(settings_.monitorSources(), (QStringList{"cam-1", "cam-2"}));
    EXPECT_EQ(settings_.monitorLabels(), (QStringList{"Stage", "Desk"}));
    EXPECT_EQ(settings_.monitorAudioIds(), (QStringList{"mic-1", ""}));
}

// An access token that expired while the dialog was open is refreshed, not reported.
TEST_F(CameraSourceRegistrarTest, AnExpiredTokenIsRefreshed) {
    // The 401 is answered once only, so the repeated request reaches the server's normal handling.
    server_.script("POST", kRegister,
                   Script::reply(testserver::api_codes::kTokenInvalid).withHttpStatus(401).withTimes(1));
    await(save({"cam-1", "cam-2"}));
    EXPECT_EQ(server_.requestCount("POST", "/auth/refresh"), 1);
    // Two registrations are expected: the rejected one and its repeat after the single refresh.
    EXPECT_EQ(server_.requestCount("POST", kRegister), 2);
    EXPECT_EQ(settings_.monitorSources(), (QStringList{"cam-1", "cam-2"}));
}

TEST_F(CameraSourceRegistrarTest, AFailureIsReportedAndTheSavedSelectionStays) {
    const struct {
        const char* name;
        const char* path;  // nullptr: the meeting's bind path
        Script script;
        QString text;  // what the failure says
    } cases[] = {
        {"register refused", kRegister, Script::reply(testserver::api_codes::kForbidden, "no"),
         QStringLiteral("ApiException(%1): no").arg(testserver::api_codes::kForbidden)},
        {"register without data", kRegister, Script::reply(0), "ApiException(0): "},
        {"no channel for the devices", kRegister, Script::reply(0).withData(QJsonArray()),
         QString::fromUtf8(CameraSourceRegistrar::kNoChannelMessage)},
        {"bind refused", nullptr, Script::reply(testserver::api_codes::kForbidden),
         QString::fromUtf8(CameraSourceRegistrar::kBindRefusedMessage)},
        {"server error", kRegister, Script::status(500), "HttpRequestError(badResponse)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts of earlier cases would still fail the registration, and the "bind refused" case
        // has to get past it to reach the bind path.
        server_.clearScripts();
        server_.script("POST", c.path ? QString::fromLatin1(c.path) : meetingBind(), c.script);
        // Stays empty if nothing is thrown, and an empty text fails the check below because no
        // expected prefix is empty.
        QString text;
        try {
            await(save({"cam-1", "cam-2"}));
        } catch (const CameraSourceError& e) {
            text = e.message();
        } catch (const ApiException& e) {
            text = e.toString();
        } catch (const HttpRequestError& e) {
            text = e.toString();
        }
        // Only the beginning is compared, so details that follow the expected text do not matter.
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_EQ(settings_.monitorSources(), QStringList{"old-cam"});
    }
}

TEST(CameraSourceBindingTest, OnlyLocalChannelsOfTheSelectedDevicesAreBound) {
    const QList<CameraChannelItem> channels{
        {1, "a", camera_source_type::kLocalDevice, 1, "cam-1"},
        {2, "b", camera_source_type::kRtsp, 1, "cam-2"},
        {3, "c", camera_source_type::kLocalDevice, 1, ""},
        {4, "d", camera_source_type::kLocalDevice, 1, "other"},
        {1, "a again", camera_source_type::kLocalDevice, 1, "cam-1"},
        {5, "e", camera_source_type::kLocalDevice, 1, "cam-2"}};
    // Channel 2 is no local device, 3 has no device id, 4 belongs to an unselected device and the
    // second 1 is a repeat, which leaves 1 and 5 in list order.
    EXPECT_EQ(CameraSourceRegistrar::boundChannelIds(channels, {"cam-1", "cam-2"}),
              (QList<qint64>{1, 5}));
    EXPECT_TRUE(CameraSourceRegistrar::boundChannelIds(channels, {"nothing"}).isEmpty());
}

}  // namespace
}  // namespace app::testing
