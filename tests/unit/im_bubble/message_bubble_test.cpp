/*
 * Checks how MessageBubble turns Inputs into a Layout of rectangles and which part of that layout
 * answers a press, without showing a widget. A test picks a message from the fixtures, wraps it
 * with inputs(), runs it through lay() and then compares rectangles or feeds their centres to
 * hitTest. The same Inputs have to go to layout and to hitTest, because the rectangles say where a
 * part is while the can* flags say whether it answers. A null rectangle means that the part is not
 * shown for this message.
 */
#include <gtest/gtest.h>

#include "features/im/widgets/message_bubble.h"
#include "tests/unit/im_bubble/bubble_fixtures.h"

namespace app {
namespace {

using namespace bubble_testing;
using Inputs = MessageBubble::Inputs;
using RowKind = MessageBubble::RowKind;

// Rows are laid out at this width whatever window width lay() is given; the window only feeds the
// bubble limit. Right edges are therefore expected at 800 minus the row padding.
constexpr int kRowWidth = 800;

// The read label, the loaded quote values and the can* flags stay at their defaults, so a test
// sets just those it is about. Ownership is not derived from the sender: callers pass true
// together with kMe and false with kOther.
Inputs inputs(MessageModel m, bool mine) {
    Inputs in;
    in.message = std::move(m);
    in.isMine = mine;
    return in;
}

// The default window of 1000 gives the 480 limit, since half of it would be 500. No picture size
// is passed on; the tests that need one call layout() themselves with a fourth argument.
std::shared_ptr<const MessageBubble::Layout> lay(const Inputs& in, int windowWidth = 1000) {
    return MessageBubble::layout(in, kRowWidth, MessageBubble::maxBubbleWidth(windowWidth));
}

TEST(MessageBubbleLayout, NoticesAndRecalledMessagesAreCentredLinesWithoutABubble) {
    MessageModel notice = message(1, message_type::kSystemNotice, kOther, QStringLiteral("Bob joined"));
    notice.revokedAt = fixedTime();
    MessageModel recalled = text(2, kOther, QStringLiteral("secret"));
    recalled.revokedAt = fixedTime();
    const struct {
        MessageModel m;
        RowKind kind;
    } cases[] = {
        {notice, RowKind::notice},  // a notice with a recall time is still a notice
        {recalled, RowKind::recalled},
        {text(3, kOther, QStringLiteral("hi")), RowKind::bubble},
    };
    for (const auto& c : cases) {
        const auto l = lay(inputs(c.m, false));
        EXPECT_EQ(l->kind, c.kind) << c.m.id;
        // The ordinary message is in the table for its kind alone; the checks below hold only for
        // rows that have no bubble.
        if (c.kind == RowKind::bubble) continue;
        EXPECT_TRUE(l->bubble.isNull());
        EXPECT_TRUE(l->time.isNull());
        // One pixel of tolerance, because QRect::center() works on the last pixel inside: a
        // rectangle from 0 with width 800 has right() 799 and its centre at 399, not 400.
        EXPECT_NEAR(l->body.center().x(), kRowWidth / 2, 1);
        EXPECT_EQ(MessageBubble::hitTest(*l, inputs(c.m, false), l->body.center()),
                  BubblePart::none);
    }
    // The notice shows its content, not the recall line.
    EXPECT_EQ(lay(inputs(notice, false))->lines, QStringList{QStringLiteral("Bob joined")});
}

TEST(MessageBubbleLayout, OwnMessagesSitRightWithoutAvatarAndOthersLeftUnderTheirName) {
    const auto mine = lay(inputs(text(1, kMe, QStringLiteral("hello")), true));
    // right() is the last pixel inside the rectangle, so + 1 gives the edge where the bubble ends
    // and the padding begins.
    EXPECT_EQ(mine->bubble.right() + 1, kRowWidth - MessageBubble::kRowPaddingH);
    EXPECT_TRUE(mine->avatar.isNull());
    EXPECT_TRUE(mine->name.isNull());
    // The time reaches the right edge only because no read label was given; with one, the label
    // takes that place.
    EXPECT_EQ(mine->time.right() + 1, kRowWidth - MessageBubble::kRowPaddingH);

    const auto others = lay(inputs(text(2, kOther, QStringLiteral("hello")), false));
    EXPECT_EQ(others->avatar, QRect(MessageBubble::kRowPaddingH, MessageBubble::kRowPaddingV,
                                    MessageBubble::kAvatarSize, MessageBubble::kAvatarSize));
    // Where the space after the avatar begins. The bubble and the time below it share this left
    // edge, so they must move together when the avatar size or gap changes.
    const int column = MessageBubble::kRowPaddingH + MessageBubble::kAvatarSize + MessageBubble::kAvatarGap;
    EXPECT_EQ(others->bubble.left(), column);
    EXPECT_EQ(others->time.left(), column);
    EXPECT_LT(others->name.bottom(), others->bubble.top());
}

TEST(MessageBubbleLayout, BubbleIsAtMostHalfTheWindowAndNeverWiderThan480) {
    // 1000 characters, enough to need several lines at each of the limits below.
    const QString longText = QString(QStringLiteral("word ")).repeated(200);
    // Half the window wins at 700 (350), the cap wins at 1200 (half would be 600), and 960 is the
    // point where both rules give 480.
    const struct {
        int window;
        int max;
    } cases[] = {{700, 350}, {1200, 480}, {960, 480}};
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBubble::maxBubbleWidth(c.window), c.max);
        for (bool mine : {true, false}) {
            const auto l = lay(inputs(text(1, mine ? kMe : kOther, longText), mine), c.window);
            EXPECT_LE(l->bubble.width(), c.max) << c.window;
            // Long text fills the limit up to the last word that fits ("word " is under 48 px).
            EXPECT_GE(l->bubble.width(), c.max - 48) << c.window;
        }
    }
    // The limit is an upper bound, not a fixed width: a short text shrinks its bubble to fit.
    const auto shortOne = lay(inputs(text(1, kMe, QStringLiteral("ok")), true));
    EXPECT_LT(shortOne->bubble.width(), 80);
}

TEST(MessageBubbleLayout, MediaSitsCloseToTheEdgeAndTextHasRoomyMargins) {
    const auto img = lay(inputs(image(1, kOther), false));
    EXPECT_EQ(img->bubble.width(), MessageBubble::kImageWidth + 2 * MessageBubble::kMediaPadding);
    // No picture size is given here, so the placeholder height stands in until the picture is
    // loaded.
    EXPECT_EQ(img->body.height(), MessageBubble::kImagePlaceholderHeight);
    EXPECT_EQ(img->body.left() - img->bubble.left(), MessageBubble::kMediaPadding);

    const auto vid = lay(inputs(video(2, kOther), false));
    EXPECT_EQ(vid->body.width(), MessageBubble::kVideoCardWidth);
    // The two files differ only in their names, so the extension decides, and its upper case must
    // not matter.
    EXPECT_TRUE(MessageBubble::isMediaContent(file(3, kOther, QStringLiteral("Trip.MP4"), 10)));
    EXPECT_FALSE(MessageBubble::isMediaContent(file(3, kOther, QStringLiteral("trip.pdf"), 10)));

    const auto txt = lay(inputs(text(4, kOther, QStringLiteral("hi")), false));
    EXPECT_EQ(txt->body.left() - txt->bubble.left(), MessageBubble::kPaddingH);
    EXPECT_EQ(txt->body.top() - txt->bubble.top(), MessageBubble::kPaddingV);

    // A loaded picture keeps its proportions, within the height limits.
    const auto wide = MessageBubble::layout(inputs(image(5, kOther), false), kRowWidth, 480, QSize(400, 100));
    // The last case of this test shows the drawn width: 400 x 300 becoming 150 high means 200
    // wide. At that width 400 x 100 would be only 50 high, so the minimum takes over.
    EXPECT_EQ(wide->body.height(), MessageBubble::kImageMinHeight);
    // At 200 wide this one would be 2000 high, so the maximum takes over.
    const auto tall = MessageBubble::layout(inputs(image(6, kOther), false), kRowWidth, 480, QSize(100, 1000));
    EXPECT_EQ(tall->body.height(), MessageBubble::kImageMaxHeight);
    const auto even = MessageBubble::layout(inputs(image(7, kOther), false), kRowWidth, 480, QSize(400, 300));
    EXPECT_EQ(even->body.height(), 150);
}

TEST(MessageBubbleLayout, StatusLineShowsFailedMarkOrSpinnerOnlyOnOwnMessages) {
    // Retry and spinner exclude each other, and neither appears on a message from somebody else,
    // even with both flags set as in the last case.
    const struct {
        bool mine;
        bool pending;
        bool failed;
        bool retry;
        bool spinner;
    } cases[] = {
        {true, false, false, false, false},
        {true, true, false, false, true},
        {true, true, true, true, false},  // failed wins over a pending flag left set
        {true, false, true, true, false},
        {false, true, true, false, false},
    };
    for (const auto& c : cases) {
        MessageModel m = text(-1, c.mine ? kMe : kOther, QStringLiteral("x"));
        m.isPending = c.pending;
        m.sendFailed = c.failed;
        const auto l = lay(inputs(m, c.mine));
        EXPECT_EQ(!l->retry.isNull(), c.retry) << c.mine << c.pending << c.failed;
        EXPECT_EQ(!l->spinner.isNull(), c.spinner) << c.mine << c.pending << c.failed;
        // The time stays in all five states; the retry mark is placed to the left of it.
        EXPECT_FALSE(l->time.isNull());
        if (c.retry) EXPECT_LT(l->retry.right(), l->time.left());
    }
}

TEST(MessageBubbleLayout, ReadLabelFollowsTheTimeWhenGiven) {
    Inputs in = inputs(text(1, kMe, QStringLiteral("x")), true);
    EXPECT_TRUE(lay(in)->readLabel.isNull());
    in.readLabel = QStringLiteral("Read");
    const auto l = lay(in);
    ASSERT_FALSE(l->readLabel.isNull());
    // The gap is counted from edge to edge: time.right() + 1 is the first pixel after the time.
    EXPECT_EQ(l->readLabel.left() - (l->time.right() + 1), MessageBubble::kReadLabelGap);
    EXPECT_EQ(l->readLabel.right() + 1, kRowWidth - MessageBubble::kRowPaddingH);
}

TEST(MessageBubbleQuote, LoadedValuesWinThenTheMessagesOwnThenNothing) {
    MessageModel reply = text(5, kOther, QStringLiteral("answer"));
    reply.replyToId = 3;
    reply.replySenderName = QStringLiteral("Bob");
    reply.replyContent = QStringLiteral("stored question");
    reply.replyMsgType = message_type::kText;
    // The variants each take something away from the full reply: bare loses all stored quote
    // fields but keeps the id, noReply loses only the id, and textOnly loses only the name.
    MessageModel bare = reply;
    bare.replySenderName.clear();
    bare.replyContent.clear();
    bare.replyMsgType = 0;
    MessageModel noReply = reply;
    // An id of 0 means that the message answers nothing, so even loaded values must not produce a
    // quote.
    noReply.replyToId = 0;
    MessageModel textOnly = reply;
    textOnly.replySenderName.clear();

    // The loaded name and content replace the stored ones where given. Without a name the quote is
    // the content alone, with no leading colon, and without name and content there is no quote at
    // all.
    const struct {
        MessageModel m;
        std::optional<QString> name;
        std::optional<QString> content;
        std::optional<QString> expected;
    } cases[] = {
        {reply, QStringLiteral("Carol"), QStringLiteral("loaded"), QStringLiteral("Carol: loaded")},
        {reply, QString(), QString(), QStringLiteral("Bob: stored question")},  // empty = not given
        {reply, std::nullopt, std::nullopt, QStringLiteral("Bob: stored question")},
        {textOnly, std::nullopt, std::nullopt, QStringLiteral("stored question")},
        {bare, std::nullopt, std::nullopt, std::nullopt},
        {noReply, QStringLiteral("Carol"), QStringLiteral("loaded"), std::nullopt},
    };
    for (const auto& c : cases) {
        Inputs in = inputs(c.m, false);
        in.replySenderName = c.name;
        in.replyContent = c.content;
        EXPECT_EQ(MessageBubble::quoteText(in), c.expected);
        // Text and layout have to agree: there is a quote area exactly when quoteText returns
        // something to put in it.
        EXPECT_EQ(lay(in)->quote.isNull(), !c.expected.has_value());
    }
}

TEST(MessageBubbleHitTest, EachPartAnswersOnlyWhenItsActionIsOffered) {
    MessageModel failed = text(-2, kMe, QStringLiteral("oops"));
    failed.sendFailed = true;
    MessageModel quoted = text(6, kOther, QStringLiteral("re"));
    quoted.replyToId = 3;
    quoted.replySenderName = QStringLiteral("Bob");
    quoted.replyContent = QStringLiteral("q");
    quoted.replyMsgType = message_type::kText;

    // Where to press, kept apart from the part expected there, because a part that is not offered
    // gives way to what lies behind it. The invite button and the quote lie inside the bubble and
    // fall back to bubble; the read label lies outside and falls back to none.
    enum class Spot { body, invite, quote, retry, read };
    const struct {
        const char* name;
        MessageModel m;
        bool mine;
        Spot spot;
        // False for images, videos, files and recordings as well, although they do answer: their
        // parts depend on none of the flags set below.
        bool offered;  // the matching can* flag
        BubblePart part;
    } cases[] = {
        {"image", image(1, kOther), false, Spot::body, false, BubblePart::image},
        {"video", video(2, kOther), false, Spot::body, false, BubblePart::video},
        {"video file", file(3, kMe, QStringLiteral("a.mov"), 5), true, Spot::body, false,
         BubblePart::video},
        {"file", file(4, kMe, QStringLiteral("a.pdf"), 5), true, Spot::body, false, BubblePart::file},
        {"recording", recording(5, kOther), false, Spot::body, false, BubblePart::video},
        {"call", callRecord(7, kOther, 2), false, Spot::body, true, BubblePart::call},
        {"call without action", callRecord(7, kOther, 1), false, Spot::body, false,
         BubblePart::bubble},
        {"invite join", invite(8, kOther), false, Spot::invite, true, BubblePart::inviteJoin},
        {"invite disabled", invite(8, kOther), false, Spot::invite, false, BubblePart::bubble},
        {"text", text(9, kOther, QStringLiteral("hi")), false, Spot::body, false, BubblePart::bubble},
        {"quote", quoted, false, Spot::quote, true, BubblePart::quote},
        {"quote not loaded", quoted, false, Spot::quote, false, BubblePart::bubble},
        {"retry", failed, true, Spot::retry, true, BubblePart::retry},
        {"read", text(10, kMe, QStringLiteral("hi")), true, Spot::read, true, BubblePart::readLabel},
        {"read in a direct chat", text(10, kMe, QStringLiteral("hi")), true, Spot::read, false,
         BubblePart::none},
    };
    for (const auto& c : cases) {
        Inputs in = inputs(c.m, c.mine);
        // Set in each case, so that the label has a rectangle to press even where tapping it is
        // not offered; canReadTap alone tells the two read cases apart.
        in.readLabel = QStringLiteral("Read");
        in.canRetry = c.spot == Spot::retry && c.offered;
        in.canReadTap = c.spot == Spot::read && c.offered;
        // Chosen by message type and not by spot, since a call is pressed on its body, a spot it
        // shares with pictures, files and plain text.
        in.canCallTap = c.m.type == message_type::kCallRecord && c.offered;
        in.canInviteTap = c.spot == Spot::invite && c.offered;
        in.canQuoteTap = c.spot == Spot::quote && c.offered;
        const auto l = lay(in);
        QRect target;
        switch (c.spot) {
            case Spot::body: target = l->body; break;
            case Spot::invite: target = l->inviteButton; break;
            case Spot::quote: target = l->quote; break;
            case Spot::retry: target = l->retry; break;
            case Spot::read: target = l->readLabel; break;
        }
        // center() of a null rectangle still returns a point, so without this check a part missing
        // from the layout would be tested at a place that means nothing.
        ASSERT_FALSE(target.isNull()) << c.name;
        EXPECT_EQ(MessageBubble::hitTest(*l, in, target.center()), c.part) << c.name;
    }
}

TEST(MessageBubbleHitTest, OutsideTheBubbleNothingAnswers) {
    const Inputs in = inputs(text(1, kMe, QStringLiteral("hi")), true);
    const auto l = lay(in);
    // An own bubble sits at the right, so x = 5 is in its row but far to the left of it.
    EXPECT_EQ(MessageBubble::hitTest(*l, in, QPoint(5, l->bubble.center().y())), BubblePart::none);
    // One pixel up and left of the corner, the nearest point that must no longer count as the
    // bubble.
    EXPECT_EQ(MessageBubble::hitTest(*l, in, l->bubble.topLeft() - QPoint(1, 1)), BubblePart::none);
    // The time is drawn outside the bubble and has no action of its own.
    EXPECT_EQ(MessageBubble::hitTest(*l, in, l->time.center()), BubblePart::none);
}

}  // namespace
}  // namespace app
