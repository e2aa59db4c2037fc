/*
 * Checks how a JSON record becomes a MessageModel and which texts and values the model then
 * derives from its own fields. The first tests feed fromJson and look at defaults, truncation,
 * rejected records and times. The later ones build models with designated initializers, so that a
 * case sets just the fields it depends on. Case tables run in one loop, where SCOPED_TRACE tells
 * which entry failed. The derived texts are compared with the placeholders from
 * installMessageTexts, so an expected string shows both the chosen key and the argument put into
 * it.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "features/im/models/message_model.h"
#include "shared/models/json_format_error.h"
#include "tests/support/json_record.h"
#include "tests/unit/im_models/local_zone.h"
#include "tests/unit/im_models/test_texts.h"

namespace app {
namespace {

using testing_support::jsonObject;
using testing_support::jsonText;

class MessageModelTest : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. The texts live in the I18n
    // singleton, so every test here sees them without installing them again.
    static void SetUpTestSuite() { testing::installMessageTexts(); }
};

TEST_F(MessageModelTest, FullServerShape) {
    // Every value differs from the default that a missing key would give, except the empty
    // content, so a key that is not read shows up as a mismatch below.
    const MessageModel m = MessageModel::fromJson(jsonObject(R"({
        "id": 901, "conversation_id": 12, "sender_id": 7, "sender_name": "Bo", "sender_avatar": "/a/7.png",
        "type": 5, "content": "", "file_url": "/uploads/3/v.mp4", "file_name": "v.mp4", "file_size": 2048,
        "thumbnail_url": "/uploads/3/v.jpg", "reply_to_id": 880, "reply_sender_name": "Al",
        "reply_content": "hi", "reply_msg_type": 1, "at_users": [3, 5],
        "revoked_at": "2024-03-01T10:05:00Z", "created_at": "2024-03-01T10:00:00.250Z"})"));
    EXPECT_EQ(m.id, 901);
    EXPECT_EQ(m.conversationId, 12);
    EXPECT_EQ(m.senderId, 7);
    EXPECT_EQ(m.senderName, "Bo");
    EXPECT_EQ(m.senderAvatar, "/a/7.png");
    EXPECT_EQ(m.type, message_type::kVideo);
    EXPECT_EQ(m.fileUrl, "/uploads/3/v.mp4");
    EXPECT_EQ(m.fileName, "v.mp4");
    EXPECT_EQ(m.fileSize, 2048);
    EXPECT_EQ(m.thumbnailUrl, "/uploads/3/v.jpg");
    EXPECT_EQ(m.replyToId, 880);
    EXPECT_EQ(m.replySenderName, "Al");
    EXPECT_EQ(m.replyContent, "hi");
    EXPECT_EQ(m.replyMsgType, 1);
    EXPECT_EQ(m.atUsers, (QList<qint64>{3, 5}));
    // ASSERT ends the test here when the optional is empty, because the next line dereferences it.
    ASSERT_TRUE(m.revokedAt);
    EXPECT_EQ(*m.revokedAt, QDateTime(QDate(2024, 3, 1), QTime(10, 5), Qt::UTC));
    EXPECT_EQ(m.createdAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 250), Qt::UTC));
    EXPECT_FALSE(m.isPending);
    EXPECT_FALSE(m.sendFailed);
}

TEST_F(MessageModelTest, MissingAndNullGiveDefaults) {
    // A key that is absent and a key that holds null must give the same model. Only null at the
    // top level of the record is treated this way; a null inside at_users is rejected, as
    // AValueOfTheWrongKindFailsTheRecord shows.
    for (const char* json : {R"({"id": 4, "conversation_id": 9})",
                             R"({"id": 4, "conversation_id": 9, "sender_name": null, "type": null,
                                 "file_size": null, "at_users": null, "revoked_at": null, "created_at": null})"}) {
        SCOPED_TRACE(json);
        // A record without a creation time gets the current time. The exact value can't be known,
        // so it is bracketed between a clock reading before the parse and one after it.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const MessageModel m = MessageModel::fromJson(jsonObject(json));
        EXPECT_EQ(m.id, 4);
        EXPECT_EQ(m.conversationId, 9);
        EXPECT_EQ(m.type, message_type::kText);
        EXPECT_TRUE(m.senderName.isEmpty());
        EXPECT_TRUE(m.content.isEmpty());
        EXPECT_EQ(m.fileSize, 0);
        EXPECT_EQ(m.replyMsgType, 0);
        EXPECT_TRUE(m.atUsers.isEmpty());
        EXPECT_FALSE(m.revokedAt);
        EXPECT_GE(m.createdAt, before);
        EXPECT_LE(m.createdAt, QDateTime::currentDateTimeUtc());
        EXPECT_FALSE(m.isPending || m.sendFailed);
    }
}

// Fractions are cut off towards zero, not rounded or floored: 5.9 gives 5, and -2.7 gives -2 where
// flooring would give -3. The same holds inside at_users, where 6.8 becomes 6.
TEST_F(MessageModelTest, RealNumbersKeepTheirIntegerPart) {
    const MessageModel m = MessageModel::fromJson(jsonObject(
        R"({"id": 5.9, "sender_id": -2.7, "type": 3.0, "file_size": 10.5, "at_users": [3.0, 4, 6.8]})"));
    EXPECT_EQ(m.id, 5);
    EXPECT_EQ(m.senderId, -2);
    EXPECT_EQ(m.type, 3);
    EXPECT_EQ(m.fileSize, 10);
    EXPECT_EQ(m.atUsers, (QList<qint64>{3, 4, 6}));
}

TEST_F(MessageModelTest, AValueOfTheWrongKindFailsTheRecord) {
    // Each record has one bad value, and that is enough to reject it whole instead of falling back
    // to a default. Numeric text such as "12" is not converted to a number, and a number is not
    // accepted as a time, although a time text that can't be parsed is merely ignored.
    for (const char* json : {
             R"({"id": "1"})",
             R"({"conversation_id": true})",
             R"({"type": "1"})",
             R"({"content": 5})",
             R"({"file_name": ["a"]})",
             R"({"file_size": "12"})",
             R"({"at_users": "3,4"})",
             R"({"at_users": [1, "2"]})",
             R"({"at_users": [1, null]})",
             R"({"created_at": 1700000000})",
             R"({"revoked_at": true})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(MessageModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

TEST_F(MessageModelTest, TimesBecomeUtcInstants) {
    // The zone must be set before anything is parsed, since the last two cases depend on it. The
    // guard lives until the end of the test and then puts the previous zone back.
    const testing::LocalZone shanghai("Asia/Shanghai");  // UTC+8, no daylight saving
    const QDateTime tenUtc(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    // 10:00 in Shanghai is 10 - 8 = 02:00 UTC on the same day.
    const QDateTime tenInShanghai(QDate(2024, 3, 1), QTime(2, 0), Qt::UTC);
    struct Case {
        const char* text;
        QDateTime expected;
    };
    // The first three texts name one instant: 18:00 at +08:00 and 05:00 at -05:00 are both 10:00
    // UTC. The nanosecond fraction is cut to milliseconds, so .123456789 leaves 123.
    const Case cases[] = {
        {"2024-03-01T10:00:00Z", tenUtc},
        {"2024-03-01T18:00:00+08:00", tenUtc},
        {"2024-03-01T05:00:00-05:00", tenUtc},
        {"2024-03-01T10:00:00.123456789Z", tenUtc.addMSecs(123)},
        // Without a zone the text is this computer's local time.
        {"2024-03-01T10:00:00", tenInShanghai},
        {"2024-03-01 10:00:00", tenInShanghai},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MessageModel m =
            MessageModel::fromJson(QJsonObject{{"created_at", c.text}, {"revoked_at", c.text}});
        EXPECT_EQ(m.createdAt, c.expected);
        // QDateTime compares instants, so the check above would also pass for a value kept in
        // local time. The time spec has to be checked on its own.
        EXPECT_EQ(m.createdAt.timeSpec(), Qt::UTC);
        ASSERT_TRUE(m.revokedAt);
        EXPECT_EQ(*m.revokedAt, c.expected);
    }
}

// Text is the right kind of value for a time, so the record is kept. The two fields then act as if
// absent: no revocation, and a creation time of now.
TEST_F(MessageModelTest, UnparsableTimesCountAsMissing) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const MessageModel m =
        MessageModel::fromJson(jsonObject(R"({"created_at": "yesterday", "revoked_at": "soon"})"));
    EXPECT_FALSE(m.revokedAt);
    EXPECT_GE(m.createdAt, before);
}

TEST_F(MessageModelTest, CopyWithReplacesOnlyWhatIsGiven) {
    const MessageModel pending{.id = -3, .conversationId = 8, .content = "hi", .isPending = true};
    const MessageModel failed = pending.copyWith({.sendFailed = true});
    EXPECT_EQ(failed.id, -3);
    EXPECT_EQ(failed.content, "hi");
    EXPECT_TRUE(failed.isPending);
    EXPECT_TRUE(failed.sendFailed);

    const QDateTime at(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const MessageModel revoked = pending.copyWith({.revokedAt = at});
    EXPECT_EQ(revoked.revokedAt, at);
    // An empty optional that is passed explicitly counts as given and clears the field, so a
    // revocation can be undone by copyWith.
    EXPECT_FALSE(revoked.copyWith({.revokedAt = std::optional<QDateTime>()}).revokedAt);
}

TEST_F(MessageModelTest, DisplayContentByType) {
    // The call text is built in two steps: type 2 with status 5 gives "missed video", and that
    // becomes the argument of the outer call text.
    const QString call = jsonText({{"type", 2}, {"status", 5}});
    const QString invite = jsonText({{"title", "Weekly"}});
    struct Case {
        MessageModel message;
        const char* expected;
    };
    const Case cases[] = {
        {{.type = 2, .content = "x", .revokedAt = QDateTime::currentDateTimeUtc()}, "<revoked>"},
        {{.type = 2}, "<image>"},
        {{.type = 3, .fileName = "a.pdf"}, "<file a.pdf>"},
        {{.type = 3}, "<file >"},
        {{.type = 5}, "<video>"},
        {{.type = 6, .content = "Review\n2024-03-01 10:00"}, "<recording-named Review>"},
        {{.type = 7, .content = call}, "<call-named missed video>"},
        {{.type = 8, .content = invite}, "<invite Weekly>"},
        {{.type = 8, .content = "not json"}, "<invite >"},
        {{.type = 1, .content = "hello"}, "hello"},
        {{.type = 4, .content = "Bo joined"}, "Bo joined"},
        {{.type = 9, .content = "future"}, "future"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.message.displayContent(), QString::fromUtf8(c.expected));
    }
}

// A summary has only the quoted type and content to go by, so a quoted file gets the text without
// a name, and calls and invites get a general text whatever their content. Type 0, the default
// when nothing is known about the quoted message, shows the content.
TEST_F(MessageModelTest, ReplySummaryByQuotedType) {
    struct Case {
        int replyType;
        const char* replyContent;
        const char* expected;
    };
    const Case cases[] = {
        {2, "", "<image>"},         {3, "", "<file>"},
        {5, "", "<video>"},         {6, "Review\n2024-03-01", "<recording Review>"},
        {7, "{}", "<call record>"}, {8, "{}", "<meeting invite>"},
        {0, "plain", "plain"},      {1, "text", "text"},
        {4, "notice", "notice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const MessageModel m{.replyContent = c.replyContent, .replyMsgType = c.replyType};
        EXPECT_EQ(m.replySummary(), QString::fromUtf8(c.expected));
    }
}

TEST_F(MessageModelTest, RenderAsVideo) {
    struct Case {
        int type;
        const char* fileName;
        bool video;
    };
    // Type 5 is a video whatever the file is called. For type 3 the last extension decides,
    // ignoring case: "CLIP.MOV" counts, "clip.mov.txt" does not, and "mp4" without a dot has no
    // extension. Other types never count, even with a video name.
    const Case cases[] = {
        {5, "", true},      {5, "notes.txt", true}, {3, "CLIP.MOV", true},
        {3, "a.mp4", true}, {3, "a.webm", true},    {3, "a.3gp", true},
        {3, "a.mkv", true}, {3, "a.avi", true},     {3, "clip.mov.txt", false},
        {3, "mp4", false},  {2, "a.mp4", false},    {1, "a.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ((MessageModel{.type = c.type, .fileName = c.fileName}.renderAsVideo()), c.video);
    }
}

TEST_F(MessageModelTest, MeetingInviteContent) {
    const MessageModel invite{.type = 8,
                              .content = jsonText({{"title", "Weekly"},
                                                   {"code", "123456"},
                                                   {"has_password", true},
                                                   {"meeting_id", 42.9}})};
    ASSERT_TRUE(invite.inviteData());
    EXPECT_EQ(invite.inviteTitle(), "Weekly");
    EXPECT_EQ(invite.inviteCode(), "123456");
    EXPECT_TRUE(invite.inviteHasPassword());
    EXPECT_EQ(invite.inviteMeetingId(), 42);

    // Content that isn't JSON, a JSON array, missing keys and null values all lead to empty
    // results instead of an error. The last entry has valid invite content but type 1, so the
    // accessors must look at the type too.
    for (const MessageModel& none :
         {MessageModel{.type = 8, .content = "not json"},
          MessageModel{.type = 8, .content = "[1, 2]"}, MessageModel{.type = 8, .content = "{}"},
          MessageModel{.type = 8, .content = R"({"title": null, "meeting_id": null})"},
          MessageModel{.type = 1, .content = invite.content}}) {
        SCOPED_TRACE(none.content.toStdString());
        EXPECT_TRUE(none.inviteTitle().isEmpty());
        EXPECT_TRUE(none.inviteCode().isEmpty());
        EXPECT_FALSE(none.inviteHasPassword());
        EXPECT_EQ(none.inviteMeetingId(), 0);
    }
    EXPECT_FALSE((MessageModel{.type = 1, .content = invite.content}.inviteData()));
}

TEST_F(MessageModelTest, CallRecordText) {
    struct Case {
        const char* content;
        const char* expected;
    };
    // A status of 4 to 7 decides the text even when a duration is present, as in the missed call
    // with 30 seconds. Otherwise a duration of at least one whole second is shown, and 0.5 is cut
    // to 0 and reads as ended. Minutes are not carried into hours: 3725 = 62 * 60 + 5 gives
    // "62:05". A missing or unknown call type reads as audio, but a value of the wrong kind gives
    // the general text.
    const Case cases[] = {
        {R"({"type": 1, "status": 4})", "rejected audio"},
        {R"({"type": 2, "status": 5, "duration": 30})", "missed video"},
        {R"({"status": 6})", "cancelled audio"},
        {R"({"type": 7, "status": 7})", "busy audio"},
        {R"({"status": 3, "duration": 0})", "ended audio"},
        {R"({"duration": 0.5})", "ended audio"},
        {R"({"status": 3, "duration": 65})", "audio 01:05"},
        {R"({"type": 2, "duration": 3725})", "video 62:05"},
        {R"({"status": 1, "duration": 9})", "audio 00:09"},
        {"", "<call record>"},
        {"call ended", "<call record>"},
        {" {\"status\": 5}", "<call record>"},  // the content must begin with the brace
        {"{not json", "<call record>"},
        {R"({"status": "5"})", "<call record>"},
        {R"({"type": "video", "status": 5})", "<call record>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ((MessageModel{.type = 7, .content = c.content}.callRecordText()),
                  QString::fromUtf8(c.expected));
    }
}

// The type comes from the JSON in the content, and 1, audio, is the answer when the key is missing
// or the content can't be parsed.
TEST_F(MessageModelTest, CallType) {
    EXPECT_EQ((MessageModel{.content = R"({"type": 2})"}.callType()), 2);
    EXPECT_EQ((MessageModel{.content = R"({"status": 5})"}.callType()), 1);
    EXPECT_EQ((MessageModel{.content = "not json"}.callType()), 1);
}

TEST_F(MessageModelTest, RecordingContent) {
    struct Case {
        MessageModel message;
        const char* title;
        const char* time;
        bool hasData;
    };
    // With JSON content the title is the meeting title, or the file name inside the JSON when that
    // title is empty. With plain text the first line is the title and the second, trimmed, is the
    // time; further lines are dropped. An empty first line falls back to the message's own file
    // name. Broken JSON is handled as plain text, and so is valid JSON in a message of another
    // type.
    const Case cases[] = {
        {{.type = 6, .content = R"({"meeting_title": "Review", "file_name": "r.mp4"})"},
         "Review",
         "",
         true},
        {{.type = 6, .content = R"({"meeting_title": "", "file_name": "r.mp4"})"},
         "r.mp4",
         "",
         true},
        {{.type = 6, .content = "Review\n  2024-03-01 10:00  \nextra"},
         "Review",
         "2024-03-01 10:00",
         false},
        {{.type = 6, .content = "Only a title"}, "Only a title", "", false},
        {{.type = 6, .content = "", .fileName = "fallback.mp4"}, "fallback.mp4", "", false},
        {{.type = 6, .content = "\n2024-03-01", .fileName = "f.mp4"}, "f.mp4", "2024-03-01", false},
        {{.type = 6, .content = "{broken"}, "{broken", "", false},
        {{.type = 1, .content = R"({"meeting_title": "x"})"},
         R"({"meeting_title": "x"})",
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.content.toStdString());
        EXPECT_EQ(c.message.recordingTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.message.recordingTime(), QString::fromUtf8(c.time));
        EXPECT_EQ(c.message.recordingData().has_value(), c.hasData);
    }
}

}  // namespace
}  // namespace app
