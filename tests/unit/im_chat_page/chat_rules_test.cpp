/*
 * Checks the rules behind a chat page as plain function calls, without building a widget: header
 * content, menus, recall window, read labels, mentions, history search and the peer of a call.
 * Small builders make conversations, members and messages with fixed defaults, and table-driven
 * tests change just the fields a rule depends on. Time enters as an argument, so results do not
 * hang on the system clock. Expected translated texts are looked up through app::tr with their
 * keys, so they are not tied to one language. Tests share no mutable state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/i18n/i18n.h"
#include "features/im/pages/chat_call_peer.h"
#include "features/im/pages/chat_header_content.h"
#include "features/im/pages/chat_menu.h"
#include "features/im/widgets/chat_history_model.h"
#include "features/im/widgets/chat_history_rules.h"
#include "features/im/widgets/mention_rules.h"
#include "features/im/widgets/message_actions.h"
#include "features/im/widgets/read_receipt_label.h"

namespace app {
namespace {

// The defaults are part of the expectations below: the title "Room" and the count of 3 are
// compared literally. The cases use type 1 as direct and type 2 as group, while type 3 counts as a
// meeting chat only with a nonzero meetingId.
ConversationModel conv(int type, qint64 meetingId = 0, int members = 3) {
    return ConversationModel{.id = 7, .type = type, .name = QStringLiteral("Room"), .ownerId = 0,
                             .memberCount = members, .meetingId = meetingId};
}

ConversationMemberModel member(qint64 userId, const QString& name, const QString& nick = {},
                               int role = member_role::kMember) {
    ConversationMemberModel m;
    m.userId = userId;
    m.userName = name;
    m.nickname = nick;
    m.role = role;
    return m;
}

// A fixed instant in UTC, handed to the rules as "now", keeps cases at the edge of the recall
// window exact.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

// The age is subtracted from kNow, so 120 gives 11:58:00 and a negative age gives a time ahead of
// now. The sender is fixed at 1; whether a message is mine is passed to the rules separately.
MessageModel msg(int type, qint64 ageSeconds, const QString& fileUrl = {}) {
    MessageModel m;
    m.id = 5;
    m.senderId = 1;
    m.type = type;
    m.content = QStringLiteral("hi");
    m.fileUrl = fileUrl;
    m.createdAt = kNow.addSecs(-ageSeconds);
    return m;
}

// --- header ---------------------------------------------------------------------------------

TEST(ChatHeader, ContentPerKindAndForm) {
    struct Case {
        const char* name;
        ConversationModel c;
        bool embedded;
        bool hasAt;
        bool bar, badge, calls, more;
        QString subtitle;
    };
    // The 3 must match the default member count of conv(), or the group rows fail.
    const QString members = app::tr(QStringLiteral("im.memberCount"), {3});
    // A mention alone does not bring the badge: the direct page and the embedded meeting chat have
    // hasAt set and still expect none. The last row shows that type 3 with meetingId 0 falls back
    // to group behaviour, including the member count as subtitle.
    const Case cases[] = {
        {"direct page", conv(1), false, true, true, false, true, true, QString()},
        {"direct embedded", conv(1), true, false, true, false, true, true,
         app::tr(QStringLiteral("im.online"))},
        {"group page with mention", conv(2), false, true, true, true, false, true, members},
        {"group embedded", conv(2), true, false, true, false, false, true, members},
        {"meeting chat embedded", conv(3, 99), true, true, false, false, false, false, QString()},
        {"meeting chat page", conv(3, 99), false, false, true, false, false, true, QString()},
        {"type 3 without meeting is a group", conv(3, 0), false, false, true, false, false, true,
         members},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatHeaderContent h = chatHeaderContent(c.c, c.embedded, c.hasAt);
        EXPECT_EQ(h.bar, c.bar);
        EXPECT_EQ(h.mentionBadge, c.badge);
        EXPECT_EQ(h.callButtons, c.calls);
        EXPECT_EQ(h.moreButton, c.more);
        EXPECT_EQ(h.subtitle, c.subtitle);
        // The title matters only where a bar is drawn, so the embedded meeting chat leaves it
        // unchecked.
        if (c.bar) EXPECT_EQ(h.title, QStringLiteral("Room"));
    }
}

TEST(ChatMenu, SettingsOnlyForConversationsThatAreNotDirect) {
    using I = ChatMenuItem;
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(chatMenuItems(conv(1)), (QList<I>{I::History, I::Delete}));
    // Type 0 is here to show that the rule tests for "not direct" and not for a list of known
    // kinds. Type 3 gets a meetingId so that it is a real meeting chat.
    for (int type : {0, 2, 3})
        EXPECT_EQ(chatMenuItems(conv(type, type == 3 ? 9 : 0)),
                  (QList<I>{I::History, I::Settings, I::Delete}))
            << type;
}

// --- message actions ------------------------------------------------------------------------

TEST(MessageActions, RecallWindowEndsAtTwoWholeMinutes) {
    // The window is half open: 119 seconds is still recent, 120 is not. A message stamped 30
    // seconds ahead of now, as can happen when two clocks differ, counts as recent.
    const struct {
        qint64 age;
        bool recent;
    } cases[] = {{0, true}, {119, true}, {120, false}, {-30, true}, {3600, false}};
    for (const auto& c : cases)
        EXPECT_EQ(message_actions::isRecent(msg(1, c.age), kNow), c.recent) << c.age;
}

TEST(MessageActions, ListsPerMessage) {
    using A = MessageAction;
    struct Case {
        const char* name;
        MessageModel m;
        bool mine;
        QList<A> menu;
        QList<A> sheet;
    };
    // Both special messages are 10 seconds old, well inside the recall window, so what their lists
    // lack compared with "my fresh text" comes from the recalled or pending state and not from
    // age.
    MessageModel recalled = msg(1, 10);
    recalled.revokedAt = kNow;
    MessageModel pending = msg(1, 10);
    pending.isPending = true;
    // List equality includes order, so the order of entries is tested too: an image offers Quote
    // before Save in the menu but Save before Quote in the sheet. The 500-second rows belong to
    // someone else, which keeps Revoke and Delete out of the media cases.
    const Case cases[] = {
        {"my fresh text", msg(1, 10), true, {A::Copy, A::Quote, A::Revoke, A::Delete},
         {A::Copy, A::Quote, A::Revoke, A::Delete}},
        {"my old text", msg(1, 120), true, {A::Copy, A::Quote, A::Delete},
         {A::Copy, A::Quote, A::Delete}},
        {"someone else's text", msg(1, 10), false, {A::Copy, A::Quote}, {A::Copy, A::Quote}},
        {"my recalled text", recalled, true, {A::Quote}, {A::Quote}},
        {"my pending text", pending, true, {A::Copy, A::Quote, A::Revoke},
         {A::Copy, A::Quote, A::Revoke}},
        {"image", msg(2, 500, "/f/a.png"), false, {A::Quote, A::Save}, {A::Save, A::Quote}},
        {"image without url", msg(2, 500), false, {A::Quote}, {A::Quote}},
        {"video: save only in the sheet", msg(5, 500, "/f/a.mp4"), false, {A::Quote},
         {A::Save, A::Quote}},
        {"file", msg(3, 500, "/f/a.pdf"), false, {A::Quote},
         {A::Save, A::OpenFile, A::Quote}},
        {"recording", msg(6, 500, "/f/r.mp4"), false, {A::Quote}, {A::Save, A::Quote}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_actions::contextMenu(c.m, c.mine, kNow), c.menu);
        EXPECT_EQ(message_actions::sheet(c.m, c.mine, kNow), c.sheet);
    }
}

TEST(MessageActions, FileNames) {
    MessageModel image = msg(2, 0);
    // Without a file name, the second argument becomes the base name and the message type picks
    // the extension.
    EXPECT_EQ(message_actions::saveFileName(image, 1234), QStringLiteral("1234.png"));
    MessageModel video = msg(5, 0);
    EXPECT_EQ(message_actions::saveFileName(video, 1234), QStringLiteral("1234.mp4"));
    // A name carried by the message wins whole, with its own extension, over both the number and
    // the type's default.
    video.fileName = QStringLiteral("clip.mov");
    EXPECT_EQ(message_actions::saveFileName(video, 1234), QStringLiteral("clip.mov"));
}

// --- read label -----------------------------------------------------------------------------

TEST(ReadLabel, Rules) {
    const QString read = app::tr(QStringLiteral("im.read"));
    const QString unread = app::tr(QStringLiteral("im.unread"));
    MessageModel failed = msg(1, 0);
    failed.sendFailed = true;
    MessageModel recalled = msg(1, 0);
    recalled.revokedAt = kNow;
    struct Case {
        const char* name;
        MessageModel m;
        read_receipt::LabelInput in;
        std::optional<QString> expected;
    };
    // The input reads in order: receipts on, mine, group, readers, members to count against. The
    // failed and recalled rows carry the same input as "direct read", so the message state alone
    // removes the label. No label is nullopt, not an empty string, and a group with nobody to
    // count gives that instead of "0 of 0".
    const Case cases[] = {
        {"direct unread", msg(1, 0), {true, true, false, 0, 1}, unread},
        {"direct read", msg(1, 0), {true, true, false, 1, 1}, read},
        {"receipts off", msg(1, 0), {false, true, false, 1, 1}, std::nullopt},
        {"not mine", msg(1, 0), {true, false, false, 1, 1}, std::nullopt},
        {"failed", failed, {true, true, false, 1, 1}, std::nullopt},
        {"recalled", recalled, {true, true, false, 1, 1}, std::nullopt},
        {"group counts", msg(1, 0), {true, true, true, 2, 5},
         app::tr(QStringLiteral("im.readCount"), {2, 5})},
        {"group without members", msg(1, 0), {true, true, true, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_receipt::label(c.m, c.in), c.expected) << c.name;
}

// --- mentions -------------------------------------------------------------------------------

TEST(MentionTrigger, Rules) {
    using mention::Trigger;
    struct Case {
        QString text;
        int caret;
        std::optional<Trigger> expected;
    };
    // The caret counts the UTF-16 units before it, and a trigger holds the index of the "@" plus
    // the text from there to the caret. In "x @al @b" with caret 8 the "@" is at 6 and the query
    // is "b"; in "@ab tail" with caret 3 the text after the caret is ignored. A letter right
    // before the "@" blocks it, while a comma or space does not. In "x @al@b" the search does not
    // go back to the earlier "@" at 2. A caret below zero or past the end gives nothing.
    const Case cases[] = {
        {"@", 1, Trigger{0, ""}},
        {"hi @", 4, Trigger{3, ""}},
        {"a,@", 3, Trigger{2, ""}},
        {"mail bob@example.com", 20, std::nullopt},
        {QStringLiteral("你@"), 2, std::nullopt},
        // Past a space nothing is being typed: a picked mention followed by more text.
        {"@ab cd", 6, std::nullopt},
        {"@Bob h", 6, std::nullopt},
        {"x @al@b", 7, std::nullopt},  // the last "@" follows a letter
        {"x @al @b", 8, Trigger{6, "b"}},
        {"no at", 5, std::nullopt},
        {"@ab", 4, std::nullopt},
        {"@ab", -1, std::nullopt},
        {"@ab tail", 3, Trigger{0, "ab"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mention::findTrigger(c.text, c.caret), c.expected) << c.text.toStdString();
}

TEST(MentionInsert, ReplacesTheTypedMentionAndKeepsTheRest) {
    const QString text = QStringLiteral("hello @lworld");
    // The range from the "@" at 6 up to the caret at 8, "@l", is replaced by "@Li " with a
    // trailing space. The new caret is 6 + 4 = 10, just before "world".
    const auto r = mention::insertMention(text, 6, 8, QStringLiteral("Li"));
    EXPECT_EQ(r.text, QStringLiteral("hello @Li world"));
    EXPECT_EQ(r.caret, 10);
    EXPECT_EQ(r.text.mid(r.caret), QStringLiteral("world"));
}

TEST(MentionCandidates, LeavesOutMeFiltersAndCapsAt30) {
    // The list holds me, 45 numbered users and Alice, 47 in all; leaving me out gives the 46
    // expected from candidates(). The cap belongs to filter(), which also keeps the list order, so
    // user 100 comes first.
    QList<ConversationMemberModel> members{member(1, "me")};
    for (int i = 0; i < 45; ++i) members.append(member(100 + i, QStringLiteral("user%1").arg(i)));
    members.append(member(200, "zed", "Alice"));
    const auto all = mention::candidates(members, 1);
    EXPECT_EQ(all.size(), 46);
    const auto shown = mention::filter(all, QString());
    ASSERT_EQ(shown.size(), mention::kMaxCandidates);
    EXPECT_EQ(shown.first().userId, 100);
    // The nickname is the name searched; case does not matter.
    const auto alice = mention::filter(all, QStringLiteral("ALI"));
    // ASSERT stops the test here, because first() must not be called on an empty list.
    ASSERT_EQ(alice.size(), 1);
    EXPECT_EQ(alice.first().userId, 200);
    // "zed" is the user name of member 200, which no longer matches once a nickname is set.
    EXPECT_TRUE(mention::filter(all, QStringLiteral("zed")).isEmpty());
}

TEST(MentionRole, Labels) {
    EXPECT_EQ(mention::roleLabel(1), app::tr(QStringLiteral("im.roleOwner")));
    EXPECT_EQ(mention::roleLabel(2), app::tr(QStringLiteral("im.roleMember")));
    // A role without a label gives an empty string, not a fallback text.
    EXPECT_TRUE(mention::roleLabel(3).isEmpty());
}

// --- history --------------------------------------------------------------------------------

TEST(ChatHistory, FilterAndOrder) {
    auto at = [](qint64 id, const QString& sender, const QString& text, QDate day) {
        MessageModel m;
        m.id = id;
        m.senderName = sender;
        m.content = text;
        // The time is set as 10:00 local and stored as UTC, so the day filter has to convert back
        // to local time. At UTC+11 this moment is 23:00 of the previous day in UTC, and filtering
        // by the UTC date would pick the wrong day.
        m.createdAt = QDateTime(day, QTime(10, 0)).toUTC();
        return m;
    };
    const QDate d1(2026, 2, 28), d2(2026, 3, 1);
    const QList<MessageModel> all{at(1, "Bob", "Lunch?", d1), at(2, "Ann", "sure", d1),
                                  at(3, "Bob", "ok", d2)};
    auto ids = [](const QList<MessageModel>& rows) {
        QList<qint64> out;
        for (const auto& m : rows) out << m.id;
        return out;
    };
    // Newest comes first. Messages 1 and 2 have the same time, so this also fixes the order of
    // ties: the later one in the list is shown first.
    EXPECT_EQ(ids(chat_history::rows(all, "", std::nullopt)), (QList<qint64>{3, 2, 1}));
    // The query is trimmed and is matched against the sender's name as well as the text.
    EXPECT_EQ(ids(chat_history::rows(all, "  bob ", std::nullopt)), (QList<qint64>{3, 1}));
    EXPECT_EQ(ids(chat_history::rows(all, "LUNCH", std::nullopt)), (QList<qint64>{1}));
    EXPECT_EQ(ids(chat_history::rows(all, "", d1)), (QList<qint64>{2, 1}));
    EXPECT_TRUE(chat_history::rows(all, "", QDate(2026, 1, 1)).isEmpty());
}

// A search matches whatever the case of either side, in scripts whose letters have more than one
// small form, and in texts of several lines, CJK and emoji; the dialog's rows agree.
TEST(ChatHistory, SearchIgnoresCaseInEveryScript) {
    auto message = [](qint64 id, const QString& sender, const QString& text) {
        MessageModel m;
        m.id = id;
        m.senderName = sender;
        m.content = text;
        // The id doubles as the minute, so times rise with the ids and no two messages tie.
        m.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, int(id))).toUTC();
        return m;
    };
    // Greek sigma has two small forms, σ and the word-final ς, and both must match the capital Σ.
    // Lowercasing letter by letter turns Σ into σ and would miss ς. Messages 1 and 5 differ in the
    // accent on the second omicron, and accents still count, so each of the two queries for that
    // word finds just one of them.
    const QList<MessageModel> all{
        message(1, "Ann", QStringLiteral("ΟΔΟΣ ΚΑΙ ΣΚΑΛΑ")),         // Greek capitals
        message(2, QStringLiteral("Σοφία"), "ok"),                 // a capital in the name
        message(3, "Bob", QStringLiteral("first line\nSecond LINE")),
        message(4, "Cy", QStringLiteral("会议 \U0001F389 明天")),
        message(5, "Dee", QStringLiteral("οδός")),
    };
    struct Case {
        const char* name;
        QString query;
        QList<qint64> ids;
    };
    const Case cases[] = {
        {"final sigma against a capital", QStringLiteral("οδος"), {1}},
        {"capitals against a final sigma", QStringLiteral("ΟΔΌΣ"), {5}},
        {"small sigma in a name", QStringLiteral("σοφ"), {2}},
        {"a later line, any case", QStringLiteral("second line"), {3}},
        {"CJK and emoji", QStringLiteral("\U0001F389 明"), {4}},
    };
    // One model serves all the cases, so setRows must replace the earlier rows; leftovers from one
    // query would show up in the next comparison.
    ChatHistoryModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<qint64> ids;
        for (const MessageModel& m : chat_history::rows(all, c.query, std::nullopt)) ids << m.id;
        EXPECT_EQ(ids, c.ids);
        model.setRows(MessageList::fromList(all), c.query, std::nullopt);
        EXPECT_EQ(model.ids(), c.ids);
    }
}

TEST(ChatHistory, DayLabelsAcrossMonthEnds) {
    // Labels compare calendar days in local time, and today is passed in, so the results do not
    // depend on when or where the test runs.
    auto local = [](QDate d) { return QDateTime(d, QTime(9, 0)); };
    EXPECT_EQ(chat_history::formatDayLabel(local(QDate(2026, 2, 28)), QDate(2026, 3, 1)),
              app::tr(QStringLiteral("im.chatHistoryYesterday")));
    // 2024 is a leap year, so the day before March 1 is February 29. February 28 is then two days
    // back and gets the plain date, although in 2026 the same pair of dates means yesterday.
    EXPECT_EQ(chat_history::formatDayLabel(local(QDate(2024, 2, 29)), QDate(2024, 3, 1)),
              app::tr(QStringLiteral("im.chatHistoryYesterday")));
    EXPECT_EQ(chat_history::formatDayLabel(local(QDate(2024, 2, 28)), QDate(2024, 3, 1)),
              QStringLiteral("2024-02-28"));
    EXPECT_EQ(chat_history::formatDayLabel(local(QDate(2024, 3, 1)), QDate(2024, 3, 1)),
              app::tr(QStringLiteral("im.chatHistoryToday")));
    // The button shows month and day without leading zeros or the year.
    EXPECT_EQ(chat_history::dayButtonText(QDate(2026, 3, 7)), QStringLiteral("3/7"));
}

TEST(ChatHistory, RowTextCutsAfter80) {
    const QString eighty(80, QLatin1Char('a'));
    EXPECT_EQ(chat_history::rowText(eighty), eighty);
    // The limit applies to the text before the dots, so 81 characters become 80 plus "...", which
    // is 83 long.
    EXPECT_EQ(chat_history::rowText(eighty + "b"), eighty + "...");
    // An emoji across the cut is left out whole, never halved.
    const QString seventyNine(79, QLatin1Char('a'));
    const QString party = QStringLiteral("\U0001F389");
    // The emoji takes two UTF-16 units, here at indexes 79 and 80, so a cut at 80 would split it.
    // The cut moves back to 79.
    EXPECT_EQ(chat_history::rowText(seventyNine + party + "b"), seventyNine + "...");
    // Here the emoji starts at index 80, right at the cut, so all 80 letters stay.
    EXPECT_EQ(chat_history::rowText(eighty + party), eighty + "...");
}

// --- call peer ------------------------------------------------------------------------------

TEST(CallPeer, Resolution) {
    // The user asking is 10 throughout, passed as the last argument below, so owner 20 stands for
    // the other side.
    ConversationModel direct = conv(1);
    direct.name = QStringLiteral("Bob");
    direct.ownerId = 20;
    struct Case {
        const char* name;
        ConversationModel c;
        QList<ConversationMemberModel> members;
        std::variant<CallPeer, CallPeerMissing> expected;
    };
    ConversationModel ownedByMe = direct;
    ownedByMe.ownerId = 10;
    // The rows follow the fallbacks: another member first, with the nickname ahead of the user
    // name and the conversation's name when both are empty; then the owner, if that is not me.
    // With nobody left, a direct chat reports NotFound while a group gives Silent, so callers can
    // tell the two apart.
    const Case cases[] = {
        {"the other member", direct, {member(10, "me"), member(20, "bob", "Bobby")},
         CallPeer{20, "Bobby", ""}},
        {"member without a name takes the conversation's", direct, {member(20, "")},
         CallPeer{20, "Bob", ""}},
        {"members not loaded: the owner", direct, {}, CallPeer{20, "Bob", ""}},
        {"owner is me: nobody", ownedByMe, {member(10, "me")}, CallPeerMissing::NotFound},
        {"group without others: silent", conv(2), {member(10, "me")}, CallPeerMissing::Silent},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveCallPeer(c.c, c.members, 10), c.expected) << c.name;
}

}  // namespace
}  // namespace app
