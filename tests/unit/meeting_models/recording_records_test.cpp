/*
 * Reads recordings and share links from JSON and checks what a recording derives from its fields:
 * play address, playability, status label, and duration and size texts. The derived values follow
 * the current fields, so some tests parse a text while others set one field on an empty model.
 * Wrong kinds throw JsonFormatError, but an unreadable time just stays empty.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/i18n/i18n.h"
#include "features/meeting/models/meeting_brief.h"
#include "features/meeting/models/recording_model.h"
#include "features/meeting/models/recording_share_model.h"
#include "shared/models/json_format_error.h"
#include "tests/support/json_record.h"

namespace app {
namespace {

using testing_support::jsonObject;

TEST(RecordingModelTest, FullRecord) {
    const RecordingModel r = RecordingModel::fromJson(jsonObject(R"({
        "id": 9, "meeting_id": 7, "egress_id": "EG_1", "file_name": "a.mp4", "file_url": "/r/a.mp4",
        "hls_playlist_url": "/r/a.m3u8", "cover_url": "/r/a.jpg", "duration_seconds": 12.9,
        "file_size_bytes": 1048576, "format": "mp4", "status": 2,
        "started_at": "2024-03-05 14:07:00", "ended_at": "2024-03-05 15:00:00", "created_by": 3,
        "created_at": "2024-03-05T14:07:00Z", "meeting": {"id": 7, "title": "Weekly", "code": "1"}})"));
    EXPECT_EQ(r.id, 9);
    EXPECT_EQ(r.fileName, "a.mp4");
    EXPECT_EQ(r.fileUrl, "/r/a.mp4");
    EXPECT_EQ(r.hlsPlaylistUrl, "/r/a.m3u8");
    // 12.9 is cut to 12, which the text below shows as 00:12. The size of 1048576 bytes is 1024
    // times 1024, exactly 1.0 MB.
    EXPECT_EQ(r.durationSeconds, 12);
    EXPECT_EQ(r.durationText(), "00:12");
    EXPECT_EQ(r.fileSizeText(), "1.0 MB");
    ASSERT_TRUE(r.startedAt);
    EXPECT_EQ(r.startedAt->timeSpec(), Qt::LocalTime);
    ASSERT_TRUE(r.createdAt);
    EXPECT_EQ(r.createdAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(r.meeting, (MeetingBrief{7, QStringLiteral("Weekly")}));
    EXPECT_TRUE(r.isPlayable());
    // With both addresses present the playlist is preferred to the file.
    EXPECT_EQ(r.playUrl(), "/r/a.m3u8");
}

// The source is chosen once for the whole meeting, not field by field. An object with only an id
// leaves the title empty even though meeting_title is there; the flat keys count only when the
// object is null or absent.
TEST(RecordingModelTest, TheMeetingComesFromTheObjectElseTheFlatKeys) {
    struct Case {
        const char* json;
        qint64 id;
        const char* title;
    };
    const Case cases[] = {
        {R"({"meeting": {"id": 7}, "meeting_title": "Flat"})", 7, ""},
        {R"({"meeting": null, "meeting_id": 7, "meeting_title": "Flat", "meeting_code": "c"})", 7,
         "Flat"},
        {R"({"meeting_id": 8})", 8, ""},
        {R"({})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const MeetingBrief b = RecordingModel::fromJson(jsonObject(c.json)).meeting;
        EXPECT_EQ(b.id, c.id);
        EXPECT_EQ(b.title, QString::fromUtf8(c.title));
    }
}

// Playing needs both the completed status and an address. A missing status counts as completed.
// The unknown status 7 borrows the completed label but is not playable, so the label must not be
// used to decide playability. playUrl ignores the status and returns an address even for a deleted
// recording.
TEST(RecordingModelTest, StatusAndPlayability) {
    struct Case {
        const char* json;
        bool playable;
        const char* playUrl;
        const char* textKey;
    };
    const Case cases[] = {
        {R"({"file_url": "/f.mp4"})", true, "/f.mp4", "record.completed"},
        {R"({"status": 1, "file_url": "/f", "hls_playlist_url": "/h"})", false, "/h",
         "meeting.recording"},
        {R"({"status": 2})", false, "", "record.completed"},
        {R"({"status": 3, "file_url": "/f"})", false, "/f", "record.deleted"},
        {R"({"status": 7, "hls_playlist_url": "/h"})", false, "/h", "record.completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const RecordingModel r = RecordingModel::fromJson(jsonObject(c.json));
        EXPECT_EQ(r.isPlayable(), c.playable);
        EXPECT_EQ(r.playUrl(), QString::fromUtf8(c.playUrl));
        // Both sides are translated, so this checks the chosen key and passes in whichever
        // language is active.
        EXPECT_EQ(r.statusText(), tr(QString::fromLatin1(c.textKey)));
    }
}

// Zero and negative values give a placeholder. Hours appear from 3600 seconds on and are neither
// padded nor limited: 45296 is 12 h, 34 min and 56 s, and 360000 is 100 h.
TEST(RecordingModelTest, DurationAndSizeTexts) {
    const std::pair<qint64, const char*> durations[] = {
        {-5, "--:--"},     {0, "--:--"},        {59, "00:59"},        {754, "12:34"},
        {3600, "1:00:00"}, {45296, "12:34:56"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : durations) {
        RecordingModel r;
        r.durationSeconds = seconds;
        EXPECT_EQ(r.durationText(), QString::fromLatin1(text)) << seconds;
    }
    // The 64-bit type matters for the last row, where 5 * 1024 * gb would not fit into 32 bits. GB
    // is the largest unit, so that size reads 5120.0 GB.
    const qint64 gb = qint64(1) << 30;
    const std::pair<qint64, const char*> sizes[] = {{0, "-"},
                                                    {-1, "-"},
                                                    {512, "512 B"},
                                                    {1023, "1023 B"},
                                                    {1024, "1.0 KB"},
                                                    {1536, "1.5 KB"},
                                                    {1048576, "1.0 MB"},
                                                    {gb, "1.0 GB"},
                                                    {5 * 1024 * gb, "5120.0 GB"}};
    for (const auto& [bytes, text] : sizes) {
        RecordingModel r;
        r.fileSizeBytes = bytes;
        EXPECT_EQ(r.fileSizeText(), QString::fromLatin1(text)) << bytes;
    }
}

// Keys are checked even where no test reads their value, such as egress_id and created_by. The
// title and code of the meeting are checked in the nested object and in the flat keys alike.
TEST(RecordingModelTest, WrongKindsFailTheRecordButTimesNever) {
    for (const char* json :
         {R"({"file_name": 5})", R"({"id": "9"})", R"({"meeting_id": "7"})", R"({"egress_id": 1})",
          R"({"cover_url": 1})", R"({"format": 1})", R"({"created_by": "3"})", R"({"status": "2"})",
          R"({"meeting": {"title": 1}})", R"({"meeting": {"code": 1}})", R"({"meeting_title": 1})",
          R"({"meeting_code": 1})", R"({"duration_seconds": "1"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(RecordingModel::fromJson(jsonObject(json)), JsonFormatError);
    }
    // Reading must get through a number, a plain word and an object in the time keys. For ended_at
    // that is all this test asks.
    const RecordingModel r = RecordingModel::fromJson(
        jsonObject(R"({"started_at": 5, "created_at": "later", "ended_at": {}})"));
    EXPECT_FALSE(r.startedAt);
    EXPECT_FALSE(r.createdAt);
}

TEST(RecordingShareModelTest, FieldsAndKinds) {
    const RecordingShareModel s = RecordingShareModel::fromJson(jsonObject(R"({
        "id": 3.5, "recording_id": 9, "share_token": "t", "share_url": "/s/t", "shared_to": "all",
        "expires_in_days": 7, "expires_at": "2024-03-12 00:00:00",
        "created_at": "2024-03-05T14:07:00+08:00"})"));
    EXPECT_EQ(s.id, 3);
    ASSERT_TRUE(s.createdAt);
    // 14:07 at +08:00 is 06:07 UTC. QDateTime equality compares instants, so this does not check
    // the form in which the time is stored.
    EXPECT_EQ(*s.createdAt, QDateTime(QDate(2024, 3, 5), QTime(6, 7), Qt::UTC));
    // An empty object is a readable share, so none of its keys is required.
    EXPECT_FALSE(RecordingShareModel::fromJson(jsonObject("{}")).createdAt);
    for (const char* json :
         {R"({"id": "3"})", R"({"recording_id": "9"})", R"({"share_token": 1})",
          R"({"share_url": 1})", R"({"shared_to": []})", R"({"expires_in_days": "7"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(RecordingShareModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

}  // namespace
}  // namespace app
