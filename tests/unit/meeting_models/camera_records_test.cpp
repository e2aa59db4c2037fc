/*
 * Reads two camera records from JSON and checks their defaults, cut reals and type errors, and for
 * the play item also the way back to JSON and the rule for whose device it is. A missing or null
 * member gives the default, while one of the wrong kind throws JsonFormatError. Records are
 * compared whole, so an unexpected value in a compared field shows up even where no line names it.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "features/meeting/models/camera_channel_item.h"
#include "features/meeting/models/camera_play_item.h"
#include "shared/models/json_format_error.h"
#include "tests/support/json_record.h"

namespace app {
namespace {

using testing_support::jsonObject;

TEST(CameraPlayItemTest, EmptyObjectGivesTheDefaults) {
    const CameraPlayItem c = CameraPlayItem::fromJson(QJsonObject());
    EXPECT_EQ(c.channelId, 0);
    EXPECT_TRUE(c.name.isEmpty());
    EXPECT_TRUE(c.location.isEmpty());
    EXPECT_EQ(c.status, camera_status::kOffline);
    EXPECT_FALSE(c.isOnline());
    EXPECT_TRUE(c.playUrl.isEmpty());
    EXPECT_EQ(c.expiresIn, 0);
    EXPECT_EQ(c.sourceType, camera_source_type::kRtsp);
    EXPECT_EQ(c.ownerUserId, 0);
    EXPECT_TRUE(c.localDeviceId.isEmpty());
    EXPECT_TRUE(c.localAudioDeviceId.isEmpty());
    // An explicit null has to give the same record as a missing key.
    EXPECT_EQ(CameraPlayItem::fromJson(jsonObject(R"({"status": null, "name": null})")), c);
}

// The input names eight keys; location and local_audio_device_id are missing from it and come back
// as empty strings, not left out. The 7.9 is cut to 7 on reading, so 7 is what gets written.
TEST(CameraPlayItemTest, RealsAreCutAndToJsonGivesAllTenKeysBack) {
    const CameraPlayItem c = CameraPlayItem::fromJson(jsonObject(R"({
        "channel_id": 7.9, "name": "Lobby", "status": 1, "play_url": "rtsp://x", "expires_in": 60,
        "source_type": 4, "owner_user_id": 5, "local_device_id": "cam0"})"));
    EXPECT_EQ(c.channelId, 7);
    EXPECT_TRUE(c.isOnline());
    const QJsonObject json = c.toJson();
    EXPECT_EQ(json.keys().size(), 10);
    EXPECT_EQ(json, (QJsonObject{{"channel_id", 7},
                                 {"name", "Lobby"},
                                 {"location", ""},
                                 {"status", 1},
                                 {"play_url", "rtsp://x"},
                                 {"expires_in", 60},
                                 {"source_type", 4},
                                 {"owner_user_id", 5},
                                 {"local_device_id", "cam0"},
                                 {"local_audio_device_id", ""}}));
    // Reading the written form again must change nothing, which holds because the fraction was
    // already gone.
    EXPECT_EQ(CameraPlayItem::fromJson(json), c);
}

TEST(CameraPlayItemTest, WrongKindsFail) {
    // One wrong member per object, covering each of the ten keys once, so a failure points at a
    // single key.
    for (const char* json : {R"({"channel_id": "7"})", R"({"name": 1})", R"({"location": 1})",
                             R"({"status": "1"})", R"({"play_url": []})", R"({"expires_in": "60"})",
                             R"({"source_type": true})", R"({"owner_user_id": "5"})",
                             R"({"local_device_id": 0})", R"({"local_audio_device_id": {}})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(CameraPlayItem::fromJson(jsonObject(json)), JsonFormatError);
    }
}

// Two conditions have to hold: source type 4 and an owner equal to the user. {1, 5, 5} fails on
// the type and {4, 5, 6} on the owner. Owner 0 gets no special treatment: it matches user 0 but
// not user 5.
TEST(CameraPlayItemTest, IsMineOnlyForOwnLocalDevices) {
    struct Case {
        int sourceType;
        qint64 owner;
        qint64 user;
        bool mine;
    };
    const Case cases[] = {{1, 5, 5, false}, {4, 5, 5, true},  {4, 5, 6, false},
                          {4, 0, 0, true},  {4, 0, 5, false}, {3, 0, 0, false}};
    for (const Case& c : cases) {
        CameraPlayItem item;
        item.sourceType = c.sourceType;
        item.ownerUserId = c.owner;
        EXPECT_EQ(item.isMine(c.user), c.mine)
            << "type " << c.sourceType << " owner " << c.owner << " user " << c.user;
    }
}

TEST(CameraChannelItemTest, FieldsDefaultsAndKinds) {
    const CameraChannelItem empty = CameraChannelItem::fromJson(QJsonObject());
    // The values stand for id, name, source type, status and local device id, so the defaults are
    // source type 1 and status 0.
    EXPECT_EQ(empty, (CameraChannelItem{0, QString(), 1, 0, QString()}));
    const CameraChannelItem c = CameraChannelItem::fromJson(jsonObject(R"({
        "id": 12.7, "name": "USB", "source_type": 4, "status": 1, "local_device_id": "cam0",
        "device_info": null, "local_audio_device_id": "mic0", "owner_user_id": 5})"));
    // The audio device id and the owner in the input do not show in the expected record, and the
    // null device_info is accepted.
    EXPECT_EQ(c, (CameraChannelItem{12, "USB", 4, 1, "cam0"}));
    // The last three objects show that members absent from the expected record above are still
    // checked for their kind: device_info may be null, but an object there fails the whole record.
    for (const char* json : {R"({"id": "1"})", R"({"name": 1})", R"({"status": "1"})",
                             R"({"local_device_id": 1})", R"({"device_info": {}})",
                             R"({"local_audio_device_id": 1})", R"({"owner_user_id": "5"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(CameraChannelItem::fromJson(jsonObject(json)), JsonFormatError);
    }
}

}  // namespace
}  // namespace app
