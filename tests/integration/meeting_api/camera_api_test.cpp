/*
 * Drives CameraApi against the fixture's test server and checks both what it sends and what it
 * makes of the answers. Set-up registers two cameras, one with no owner set and one owned by
 * alice_, and keeps the ids the server gives them. A test can script the reply for a route to
 * produce answers the meeting data would not. Refused attachments come back as false, while a
 * refused listing throws.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/network/api_exception.h"
#include "core/network/http_request_error.h"
#include "core/network/response_format_error.h"
#include "features/meeting/services/camera_api.h"
#include "shared/models/json_format_error.h"
#include "tests/integration/meeting_api/meeting_api_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;
using testserver::Script;

class CameraApiTest : public MeetingServerTest {
protected:
    void SetUp() override {
        MeetingServerTest::SetUp();
        api_ = std::make_unique<CameraApi>(*dio_);
        testserver::CameraSource lobby;
        lobby.name = QStringLiteral("Lobby");
        lobby.playUrl = QStringLiteral("rtsp://127.0.0.1/lobby");
        lobby_ = server_.meetings().addCamera(lobby).channelId;
        testserver::CameraSource usb;
        usb.name = QStringLiteral("USB");
        usb.sourceType = 4;
        usb.ownerUserId = alice_;
        usb.localDeviceId = QStringLiteral("cam0");
        usb.status = 2;
        usb_ = server_.meetings().addCamera(usb).channelId;
    }

    std::unique_ptr<CameraApi> api_;
    qint64 lobby_ = 0;
    qint64 usb_ = 0;
};

TEST_F(CameraApiTest, AttachAndListTheSourcesOfAMeeting) {
    EXPECT_TRUE(await(api_->getCameraPlayList(open_)).isEmpty());
    // Attached in the opposite order to their creation, so the checks on items[0] and items[1]
    // tell the list's order from the order of creation.
    EXPECT_TRUE(await(api_->addMeetingCameras(open_, {usb_, lobby_})));
    EXPECT_EQ(jsonBody(*lastRequest("POST", QStringLiteral("/meetings/%1/cameras").arg(open_))),
              (QJsonObject{{"channel_ids", QJsonArray{usb_, lobby_}}}));

    const QList<CameraPlayItem> items = await(api_->getCameraPlayList(open_));
    const auto request = lastRequest("GET", QStringLiteral("/meetings/%1/camera-list").arg(open_));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query.toString(), "client_type=2");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].channelId, usb_) << "in the server's order";
    EXPECT_TRUE(items[0].isMine(alice_));
    EXPECT_FALSE(items[0].isOnline());
    EXPECT_EQ(items[0].localDeviceId, "cam0");
    EXPECT_EQ(items[1].name, "Lobby");
    EXPECT_EQ(items[1].playUrl, "rtsp://127.0.0.1/lobby");
    EXPECT_FALSE(items[1].isMine(alice_));
}

TEST_F(CameraApiTest, Refusals) {
    // First an unknown camera in a known meeting, then a known camera in an unknown one.
    EXPECT_FALSE(await(api_->addMeetingCameras(open_, {424242})));
    EXPECT_FALSE(await(api_->addMeetingCameras(999999, {lobby_})));

    try {
        await(api_->getCameraPlayList(999999));
        ADD_FAILURE() << "expected an ApiException";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), 10004);
        EXPECT_EQ(e.message(), "meeting not found");
    }
    // The script replies once with code 0 and no data: a success by its code, yet the client must
    // throw, carrying the reply's code and message.
    server_.script("GET", "/meetings/{id}/camera-list", Script::reply(0, "nothing").withTimes(1));
    try {
        await(api_->getCameraPlayList(open_));
        ADD_FAILURE() << "code 0 without data is refused too";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(e.message(), "nothing");
    }
}

TEST_F(CameraApiTest, ShapeAndTransportFailures) {
    const auto playListWith = [this](const QJsonValue& data) {
        // Clears the earlier script so that this reply is the one served; the returned task is
        // awaited by the caller.
        server_.clearScripts();
        server_.script("GET", "/meetings/{id}/camera-list", Script::reply(0).withData(data));
        return api_->getCameraPlayList(open_);
    };
    // A number sent as a string, or a list element that is no object, breaks the item's format;
    // data that is not a list at all breaks the response's.
    EXPECT_THROW(await(playListWith(QJsonArray{QJsonObject{{"channel_id", "7"}}})),
                 JsonFormatError);
    EXPECT_THROW(await(playListWith(QJsonArray{7})), JsonFormatError);
    EXPECT_THROW(await(playListWith(QJsonObject{{"channel_id", 7}})), ResponseFormatError);
    // A fraction is cut off, not rounded: 7.9 becomes 7, not 8.
    server_.clearScripts();
    server_.script("GET", "/meetings/{id}/camera-list",
                   Script::reply(0).withData(QJsonArray{QJsonObject{{"channel_id", 7.9}}}));
    const QList<CameraPlayItem> items = await(api_->getCameraPlayList(open_));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].channelId, 7);
    server_.clearScripts();
    server_.script("POST", "/meetings/{id}/cameras", Script::status(500));
    // An HTTP error status throws from this call, unlike the refusals in the test above, which
    // return false.
    EXPECT_THROW(await(api_->addMeetingCameras(open_, {lobby_})), HttpRequestError);
}

}  // namespace
}  // namespace app::testing
