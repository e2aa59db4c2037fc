/*
 * Pins down how conversations, their last-message previews and their members are read from JSON,
 * copied and turned into display text. Most tests feed literal JSON to fromJson(). The rules for
 * groups, names and previews instead run on values built in place, so they can be checked without
 * the parser. Missing or null fields get defaults, while a value of the wrong kind usually throws
 * JsonFormatError; the flags and unreadable time strings are the exceptions. Table tests name the
 * current case with SCOPED_TRACE, because all their cases share the same assertions.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "features/im/models/conversation_member_model.h"
#include "features/im/models/conversation_model.h"
#include "features/im/models/last_message.h"
#include "shared/models/json_format_error.h"
#include "tests/support/json_record.h"
#include "tests/unit/im_models/test_texts.h"

namespace app {
namespace {

using testing_support::jsonObject;

// Display names and previews are built from installed texts, so these must be in place before the
// first test compares a string. Once for the suite is enough, as no test here changes them.
class ConversationRecordsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::installMessageTexts(); }
};

TEST_F(ConversationRecordsTest, ConversationFullShape) {
    const ConversationModel c = ConversationModel::fromJson(jsonObject(R"({
        "id": 12, "type": 2, "name": "Team", "avatar_url": "/g/12.png", "owner_id": 7, "mute_all": 1,
        "member_count": 5, "meeting_id": 0, "unread_count": 3, "last_read_msg_id": 880, "has_at": true,
        "last_msg": {"content": "hi", "sender_name": "Bo", "created_at": "2024-03-01T10:00:00Z",
                     "type": 3, "file_name": "a.pdf", "revoked": false}})"));
    EXPECT_EQ(c.id, 12);
    EXPECT_EQ(c.type, conversation_type::kGroup);
    EXPECT_EQ(c.name, "Team");
    EXPECT_EQ(c.avatarUrl, "/g/12.png");
    EXPECT_EQ(c.ownerId, 7);
    EXPECT_EQ(c.muteAll, 1);
    EXPECT_EQ(c.memberCount, 5);
    EXPECT_EQ(c.unreadCount, 3);
    EXPECT_EQ(c.lastReadMsgId, 880);
    EXPECT_TRUE(c.hasAt);
    // A fatal check, because the lines below dereference the optional and must not run when it is
    // empty.
    ASSERT_TRUE(c.lastMsg);
    EXPECT_EQ(c.lastMsg->content, "hi");
    EXPECT_EQ(c.lastMsg->senderName, "Bo");
    EXPECT_EQ(c.lastMsg->createdAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(c.lastMsg->type, 3);
    EXPECT_EQ(c.lastMsg->fileName, "a.pdf");
    EXPECT_FALSE(c.lastMsg->revoked);
}

// An absent key and an explicit null must give the same result, so both inputs go through the same
// checks. The type falls back to a direct conversation, and the empty name leads to the text for
// unnamed ones.
TEST_F(ConversationRecordsTest, ConversationWithOnlyAnId) {
    for (const char* json :
         {R"({"id": 3})", R"({"id": 3, "type": null, "name": null, "last_msg": null,
                                                 "unread_count": null, "has_at": null})"}) {
        SCOPED_TRACE(json);
        const ConversationModel c = ConversationModel::fromJson(jsonObject(json));
        EXPECT_EQ(c.id, 3);
        EXPECT_EQ(c.type, conversation_type::kDirect);
        EXPECT_TRUE(c.name.isEmpty());
        EXPECT_TRUE(c.avatarUrl.isEmpty());
        EXPECT_EQ(c.memberCount, 0);
        EXPECT_FALSE(c.lastMsg);
        EXPECT_EQ(c.unreadCount, 0);
        EXPECT_FALSE(c.hasAt);
        EXPECT_EQ(c.displayName(), QStringLiteral("未命名会话"));
    }
}

// Either key is enough: has_at false with at_unread true still gives true. Numbers and strings
// count as false here and don't throw, unlike wrong kinds in the other fields.
TEST_F(ConversationRecordsTest, MentionFlagNeedsTheLiteralTrue) {
    struct Case {
        const char* json;
        bool hasAt;
    };
    const Case cases[] = {
        {R"({"has_at": true})", true},    {R"({"has_at": false, "at_unread": true})", true},
        {R"({"has_at": 1})", false},      {R"({"has_at": "true", "at_unread": "true"})", false},
        {R"({"at_unread": "1"})", false}, {R"({"has_at": false, "at_unread": false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ConversationModel::fromJson(jsonObject(c.json)).hasAt, c.hasAt);
    }
}

TEST_F(ConversationRecordsTest, ConversationNumbersAndWrongKinds) {
    // Fractions are cut off, not rounded: 3.9 gives 3 and 7.7 gives 7.
    EXPECT_EQ(ConversationModel::fromJson(jsonObject(R"({"unread_count": 3.9})")).unreadCount, 3);
    EXPECT_EQ(ConversationModel::fromJson(jsonObject(R"({"member_count": 4.0, "id": 7.7})")).id, 7);
    // A last_msg may be an object or null, but not text or a list. An error inside it, such as a
    // numeric content, fails the whole conversation.
    for (const char* json :
         {R"({"unread_count": "3"})", R"({"id": "1"})", R"({"name": 5})", R"({"type": true})",
          R"({"last_msg": "hi"})", R"({"last_msg": []})", R"({"last_msg": {"content": 1}})",
          R"({"last_msg": {"created_at": 5}})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ConversationModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

// In these cases type 2 is a group whatever the other values are. Type 3 is one only with meeting
// id 0, so 3/42/30 is not. Type 0 goes by size, where 3 members make a group and 2 don't, and a
// meeting id doesn't change that. Types 1 and 7 stay non-groups even with 9 members.
TEST_F(ConversationRecordsTest, GroupRule) {
    struct Case {
        int type;
        qint64 meetingId;
        int memberCount;
        bool group;
    };
    const Case cases[] = {
        {2, 0, 0, true},  {2, 9, 2, true},  {3, 0, 0, true},  {3, 42, 30, false}, {0, 0, 3, true},
        {0, 0, 2, false}, {1, 0, 9, false}, {7, 0, 9, false}, {0, 5, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "/" << c.meetingId << "/" << c.memberCount);
        const ConversationModel conv{
            .type = c.type, .memberCount = c.memberCount, .meetingId = c.meetingId};
        EXPECT_EQ(conv.isGroup(), c.group);
    }
}

// Whitespace matters only for deciding whether a name is blank; " Bo " is returned with its
// spaces. A blank name gives the member-count text for a group and the unnamed text otherwise. The
// last case has 12 members, but type 3 with a meeting id is not a group, so the count isn't shown.
TEST_F(ConversationRecordsTest, DisplayName) {
    EXPECT_EQ((ConversationModel{.type = 2, .name = "   ", .memberCount = 5}.displayName()),
              QStringLiteral("群聊（5 成员）"));
    EXPECT_EQ((ConversationModel{.type = 1, .name = " Bo "}.displayName()), " Bo ");
    EXPECT_EQ((ConversationModel{.type = 1, .name = "\t"}.displayName()),
              QStringLiteral("未命名会话"));
    EXPECT_EQ((ConversationModel{.type = 3, .memberCount = 12, .meetingId = 42}.displayName()),
              QStringLiteral("未命名会话"));
}

TEST_F(ConversationRecordsTest, CopyWithKeepsEverythingElse) {
    const ConversationModel c = ConversationModel::fromJson(jsonObject(
        R"({"id": 1, "type": 2, "name": "A", "owner_id": 4, "unread_count": 2, "has_at": true,
                "last_msg": {"content": "old"}})"));
    // Only the named field is given. The others, including the nested last message, must come from
    // the source.
    const ConversationModel renamed = c.copyWith({.name = "B"});
    EXPECT_EQ(renamed.name, "B");
    EXPECT_EQ(renamed.ownerId, 4);
    EXPECT_EQ(renamed.unreadCount, 2);
    EXPECT_TRUE(renamed.hasAt);
    ASSERT_TRUE(renamed.lastMsg);
    EXPECT_EQ(renamed.lastMsg->content, "old");

    // Zero and false are real new values here and must not be mistaken for fields left out, or
    // marking a conversation as read would have no effect.
    const ConversationModel read =
        c.copyWith({.lastMsg = LastMessage{.content = "new"}, .unreadCount = 0, .hasAt = false});
    EXPECT_EQ(read.name, "A");
    EXPECT_EQ(read.lastMsg->content, "new");
    EXPECT_EQ(read.unreadCount, 0);
    EXPECT_FALSE(read.hasAt);
}

// The message type decides how content is read, and a recall overrides every type tested with it.
// Types 7 and 8 expect JSON and fall back to a general label when it can't be used. Type 6 takes
// the first line of the content, so "Review" without the date, or the file name when the content
// is empty. Types 2, 3 and 5 show a label, type 3 with its file name if there is one. Types 1, 4
// and the unlisted 42 show the content as it is.
TEST_F(ConversationRecordsTest, PreviewText) {
    const QString twoLines = QStringLiteral("Review\n2024-03-01 10:00");
    struct Case {
        LastMessage preview;
        const char* expected;
    };
    const Case cases[] = {
        {{.content = "x", .type = 2, .revoked = true}, "<revoked>"},
        {{.content = R"({"status": 5})", .type = 7, .revoked = true}, "<revoked>"},
        {{.content = "  {\"type\": 2, \"status\": 5}  ", .type = 7}, "<call missed video>"},
        {{.content = "plain", .type = 7}, "<call <call record>>"},
        {{.content = twoLines, .type = 6}, "<recording Review>"},
        {{.content = "", .type = 6, .fileName = "r.mp4"}, "<recording r.mp4>"},
        {{.content = R"({"title": "Weekly"})", .type = 8}, "<invite Weekly>"},
        {{.content = R"({"title": ""})", .type = 8}, "<invite <meeting invite>>"},
        {{.content = R"({"title": 5})", .type = 8}, "<invite <meeting invite>>"},
        {{.content = "nope", .type = 8}, "<invite <meeting invite>>"},
        {{.type = 3}, "<file>"},
        {{.type = 3, .fileName = "a.pdf"}, "<file a.pdf>"},
        {{.type = 2}, "<image>"},
        {{.type = 5}, "<video>"},
        {{.content = "hello", .type = 1}, "hello"},
        {{.content = "joined", .type = 4}, "joined"},
        {{.content = "later", .type = 42}, "later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.preview.displayText(), QString::fromUtf8(c.expected));
    }
}

TEST_F(ConversationRecordsTest, PreviewCopyWithSetsOnlyTheRecallFlag) {
    const LastMessage preview =
        LastMessage::fromJson(jsonObject(R"({"content": "hi", "sender_name": "Bo", "type": 1,
        "created_at": "2024-03-01T10:00:00Z", "revoked": 1})"));
    EXPECT_FALSE(preview.revoked);  // only the literal true counts
    // The argument is the new recall flag; the text, sender and time are carried over.
    const LastMessage recalled = preview.copyWith(true);
    EXPECT_TRUE(recalled.revoked);
    EXPECT_EQ(recalled.content, "hi");
    EXPECT_EQ(recalled.senderName, "Bo");
    EXPECT_EQ(recalled.createdAt, preview.createdAt);
    // A time string that can't be parsed leaves createdAt empty and doesn't throw. A number in the
    // same field does throw, as the wrong-kinds test above shows.
    EXPECT_FALSE(LastMessage::fromJson(jsonObject(R"({"created_at": "not a time"})")).createdAt);
}

// The two sources have opposite priorities. For name and avatar the flat key wins and the nested
// user fills in when it is absent or null. For phone and department the nested value wins, so
// "222" beats "111", and the flat one is used when the nested value is missing.
TEST_F(ConversationRecordsTest, MemberFlatAndNestedSources) {
    struct Case {
        const char* json;
        const char* userName;
        const char* avatar;
        const char* phone;
        const char* dept;
    };
    const Case cases[] = {
        // The flat key is present (even empty), so it wins over the nested name.
        {R"({"user_name": "", "user": {"name": "Nested"}})", "", "", "", ""},
        {R"({"user": {"name": "Nested", "avatar_url": "/n.png"}})", "Nested", "/n.png", "", ""},
        {R"({"user_name": null, "user": {"name": "Nested"}})", "Nested", "", "", ""},
        {R"({"user_name": "Flat", "user_avatar": "/f.png", "user": {"name": "N", "avatar_url": "/n.png"}})",
         "Flat", "/f.png", "", ""},
        // Phone and department prefer the nested user.
        {R"({"user_phone": "111", "user": {"phone": "222"}})", "", "", "222", ""},
        {R"({"user_phone": "111", "user": {"name": "N"}})", "N", "", "111", ""},
        {R"({"user_phone": "111"})", "", "", "111", ""},
        {R"({"dept_name": "Flat", "user": {"department": {"name": "R&D"}}})", "", "", "", "R&D"},
        {R"({"dept_name": "Flat", "user": {"department": null}})", "", "", "", "Flat"},
        {R"({"dept_name": "Flat", "user": null})", "", "", "", "Flat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ConversationMemberModel m = ConversationMemberModel::fromJson(jsonObject(c.json));
        EXPECT_EQ(m.userName, QString::fromUtf8(c.userName));
        EXPECT_EQ(m.userAvatar, QString::fromUtf8(c.avatar));
        EXPECT_EQ(m.phone, QString::fromUtf8(c.phone));
        EXPECT_EQ(m.deptName, QString::fromUtf8(c.dept));
    }
}

TEST_F(ConversationRecordsTest, MemberDefaultsAndFields) {
    // Taken before parsing, because a missing or unreadable joined_at becomes the current time.
    // The exact value can't be known, only that it isn't earlier than this one.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const ConversationMemberModel fresh =
        ConversationMemberModel::fromJson(jsonObject(R"({"user_id": 4})"));
    EXPECT_EQ(fresh.role, member_role::kMember);
    EXPECT_GE(fresh.joinedAt, before);
    EXPECT_EQ(fresh.muted, 0);
    EXPECT_GE(ConversationMemberModel::fromJson(jsonObject(R"({"joined_at": "garbage"})")).joinedAt,
              before);

    // The offset is applied when the time is read: 18:00 at +08:00 equals 10:00 UTC. The read
    // position 99.6 is cut to 99.
    const ConversationMemberModel m =
        ConversationMemberModel::fromJson(jsonObject(R"({"id": 70, "conversation_id": 12,
        "user_id": 4, "role": 1, "nickname": "Boss", "joined_at": "2024-03-01T18:00:00+08:00", "muted": 1,
        "last_read_msg_id": 99.6, "user_name": "Bo"})"));
    EXPECT_EQ(m.id, 70);
    EXPECT_EQ(m.conversationId, 12);
    EXPECT_EQ(m.userId, 4);
    EXPECT_EQ(m.role, member_role::kOwner);
    EXPECT_EQ(m.joinedAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(m.muted, 1);
    EXPECT_EQ(m.lastReadMsgId, 99);
    // The nickname comes before the user name, which is used only when no nickname is set, as in
    // the next check.
    EXPECT_EQ(m.displayName(), "Boss");
    EXPECT_EQ((ConversationMemberModel{.userName = "Bo"}.displayName()), "Bo");
}

// Kinds are checked at each level: the user, its department and the department's name. A numeric
// joined_at throws, although an unreadable string in that field only leads to the default time.
TEST_F(ConversationRecordsTest, MemberWrongKindsFail) {
    for (const char* json :
         {R"({"user": "bo"})", R"({"user": [1]})", R"({"user": {"department": "R&D"}})",
          R"({"user_name": 5})", R"({"user": {"name": 5}})", R"({"role": "1"})",
          R"({"joined_at": 17})", R"({"user": {"phone": 138}})",
          R"({"user": {"department": {"name": 5}}})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ConversationMemberModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

}  // namespace
}  // namespace app
