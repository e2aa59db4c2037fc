/*
 * Checks the texts of a conversation row: unread badge, time, mention mark, preview and group tag
 * for one row type, and the relative time for the other. The functions under test are static and
 * take the current time as an argument, so no widget is built and the results do not depend on the
 * clock. Recognisable placeholders replace some translated texts, which shows that a text was
 * looked up by key and that its number was filled in. Models come from small builders that set the
 * fields the row reads.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "features/im/widgets/conversation_item.h"
#include "features/im/widgets/conversation_list_row.h"
#include "tests/support/placeholder_texts.h"

namespace app {
namespace {

class ConversationItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The {0} takes the number of days, so three days must read "<3 days>".
        testing_support::installPlaceholderTexts(QJsonObject{
            {"im.yesterday", "<yesterday>"},
            {"im.daysAgo", "<{0} days>"},
            {"im.groupTag", "<group>"},
            {"im.typeImage", "<image>"},
        });
    }

    // Local wall-clock times: the row shows the user's own time.
    static QDateTime local(int month, int day, int hour = 12, int minute = 0) {
        // Without a time zone argument QDateTime means local time, so the cases hold in whatever
        // zone the tests run.
        return QDateTime(QDate(2024, month, day), QTime(hour, minute));
    }
    static ConversationModel conversation(int type, int unread, bool hasAt,
                                          std::optional<LastMessage> last) {
        ConversationModel c;
        c.id = 1;
        c.type = type;
        c.name = QStringLiteral("Team");
        c.memberCount = 3;
        c.unreadCount = unread;
        c.hasAt = hasAt;
        c.lastMsg = std::move(last);
        return c;
    }
    static LastMessage message(const QString& sender, const QString& content,
                               std::optional<QDateTime> at = std::nullopt) {
        LastMessage m;
        m.senderName = sender;
        m.content = content;
        // Stored as UTC, so the row has to convert the time back before showing it.
        m.createdAt = at ? std::optional<QDateTime>(at->toUTC()) : std::nullopt;
        return m;
    }
};

TEST_F(ConversationItemTest, BadgeText) {
    // Zero and negative counts give no badge, 99 is the last count written out, and anything above
    // reads "99+".
    const std::pair<int, const char*> cases[] = {
        {-1, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {12345, "99+"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(ConversationItem::badgeText(count), QString::fromLatin1(text)) << count;
}

TEST_F(ConversationItemTest, TimeOfTheLastMessage) {
    // Five minutes past midnight: a message from 23:59 is just six minutes old and must still
    // count as yesterday.
    const QDateTime now = local(3, 10, 0, 5);
    struct Case {
        std::optional<QDateTime> time;
        const char* expected;
    };
    // Days are counted between calendar dates. From 10 March, the 7th is 3 days back and the 4th
    // is 6; the 3rd is 7 back, where the text changes to month and day. A date in the future gets
    // the same month-day form.
    const Case cases[] = {
        {std::nullopt, ""},
        {local(3, 10, 0, 1), "00:01"},
        {local(3, 9, 23, 59), "<yesterday>"},  // a calendar day, not 24 hours
        {local(3, 7, 9, 0), "<3 days>"},
        {local(3, 4, 9, 0), "<6 days>"},
        {local(3, 3, 9, 0), "03-03"},
        {local(1, 2, 9, 0), "01-02"},
        {local(3, 12, 9, 0), "03-12"},  // a later date never reads "-2 days"
    };
    for (const Case& c : cases) {
        // Handing over UTC checks that the day is taken in local time. In a zone ahead of UTC,
        // 00:01 on 10 March is still 9 March in UTC and would wrongly read as yesterday.
        const std::optional<QDateTime> utc =
            c.time ? std::optional<QDateTime>(c.time->toUTC()) : std::nullopt;
        EXPECT_EQ(ConversationItem::formatTime(utc, now), QString::fromUtf8(c.expected))
            << (c.time ? c.time->toString().toStdString() : "none");
    }
}

TEST_F(ConversationItemTest, RowTexts) {
    const QDateTime now = local(3, 10);
    struct Case {
        const char* label;
        ConversationModel conversation;
        const char* mention;
        const char* preview;
        bool groupTag;
    };
    // Type 2 is the group here: it gets the tag, and the sender's name goes in front when there is
    // one. The mention mark needs both the flag and an unread count above zero; it is separate
    // from the preview, so it can appear without a last message.
    const Case cases[] = {
        {"group with sender", conversation(2, 1, false, message("Bob", "hi", local(3, 10, 9))), "",
         "Bob: hi", true},
        {"group without sender", conversation(2, 1, false, message("", "hi")), "", "hi", true},
        {"direct never shows the sender", conversation(1, 1, false, message("Bob", "hi")), "",
         "hi", false},
        {"mention with unread", conversation(2, 2, true, message("Bob", "@me")), "[有人@我] ",
         "Bob: @me", true},
        {"mention without unread", conversation(2, 0, true, message("Bob", "@me")), "", "Bob: @me",
         true},
        {"no last message", conversation(1, 0, false, std::nullopt), "", "", false},
        {"mention alone", conversation(1, 3, true, std::nullopt), "[有人@我] ", "", false},
    };
    for (const Case& c : cases) {
        const ConversationItem::Texts texts = ConversationItem::textsFor(c.conversation, now);
        EXPECT_EQ(texts.mention, QString::fromUtf8(c.mention)) << c.label;
        EXPECT_EQ(texts.preview, QString::fromUtf8(c.preview)) << c.label;
        EXPECT_EQ(texts.groupTag, c.groupTag) << c.label;
        EXPECT_EQ(texts.name, QStringLiteral("Team")) << c.label;
    }
    // Without a last message there is no time to show, so the text is empty rather than a made-up
    // date.
    EXPECT_TRUE(ConversationItem::textsFor(conversation(1, 0, false, std::nullopt), now).time.isEmpty());
}

TEST_F(ConversationItemTest, WideRowTimeIsRelative) {
    const QDateTime now(QDate(2024, 12, 8), QTime(12, 0));
    struct Case {
        qint64 secondsAgo;
        const char* expected;
    };
    // Units are rounded down: one minute short of a day is 23 hours, and one hour short of seven
    // days is 6 days. The negative entry lies five minutes in the future and reads as just now.
    const Case cases[] = {
        {59, "刚刚"},
        {60, "1分前"},
        {59 * 60, "59分前"},
        {60 * 60, "1时前"},
        {24 * 3600 - 60, "23时前"},
        {24 * 3600, "1天前"},
        {7 * 24 * 3600 - 3600, "6天前"},
        {-5 * 60, "刚刚"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConversationListRow::formatTime(now.addSecs(-c.secondsAgo), now),
                  QString::fromUtf8(c.expected))
            << c.secondsAgo;
    }
    // Exactly seven days back is the first age shown as a date. This row writes it with a slash
    // and no leading zeros, unlike the "03-03" of the other row.
    EXPECT_EQ(ConversationListRow::formatTime(QDateTime(QDate(2024, 12, 1), QTime(12, 0)), now),
              QStringLiteral("12/1"));
    EXPECT_EQ(ConversationListRow::formatTime(QDateTime(QDate(2024, 3, 5), QTime(8, 0)), now),
              QStringLiteral("3/5"));
}

}  // namespace
}  // namespace app
