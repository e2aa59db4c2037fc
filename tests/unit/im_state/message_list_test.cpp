/*
 * Checks that MessageList behaves as a value although its copies may share storage. One test grows
 * several copies from a common base, the other looks ids up after each kind of edit. Both compare
 * whole id sequences, so a message leaking from one copy into another shows up as an extra or
 * changed id.
 */
#include "features/im/providers/message_list.h"

#include <gtest/gtest.h>

namespace app::testing {
namespace {

MessageModel msg(qint64 id) {
    MessageModel m;
    m.id = id;
    m.content = QStringLiteral("m%1").arg(id);
    return m;
}

std::vector<qint64> ids(const MessageList& list) {
    std::vector<qint64> out;
    for (const MessageModel& m : list) out.push_back(m.id);
    return out;
}

TEST(MessageListTest, CopiesThatGrowApartKeepTheirOwnMessages) {
    const MessageList base(std::vector<MessageModel>{msg(1), msg(2)});
    // Held across all the growth below to show that the element keeps its address and content.
    const MessageModel& firstRef = base[0];

    const MessageList a = base.appended(msg(3));  // grows the shared buffer in place
    const MessageList b = base.appended(msg(4));  // base is no longer the newest copy: a new buffer
    MessageList grown = a;
    // Adds 1000 messages to the 3 of a, hence the size of 1003 and the last id 1099.
    for (qint64 id = 100; id < 1100; ++id) grown = grown.appended(msg(id));

    EXPECT_EQ(ids(base), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(ids(a), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(b), (std::vector<qint64>{1, 2, 4}));
    EXPECT_EQ(grown.size(), 1003);
    EXPECT_EQ(grown.last().id, 1099);
    // Growing never moves what is stored.
    EXPECT_EQ(&firstRef, &base[0]);
    EXPECT_EQ(firstRef.content, "m1");
}

TEST(MessageListTest, LookupSeesOnlyTheCopysOwnMessages) {
    const MessageList base(std::vector<MessageModel>{msg(1), msg(2), msg(3)});
    const MessageList longer = base.appended(msg(9));
    // longer was grown from base, so a lookup through base must stop at its own three messages.
    EXPECT_FALSE(base.contains(9));
    EXPECT_EQ(longer.indexOf(9), 3);

    struct Case {
        const char* name;
        MessageList list;
        std::vector<qint64> expected;
    };
    const Case cases[] = {
        {"removed", longer.removedAt(1), {1, 3, 9}},
        {"replaced", longer.replacedAt(0, msg(7)), {7, 2, 3, 9}},
        {"prepended", longer.prepended({msg(-5), msg(0)}), {-5, 0, 1, 2, 3, 9}},
        {"filtered", longer.filtered([](const MessageModel& m) { return m.id % 3 == 0; }), {3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(c.list), c.expected);
        // Looks each id up again by position, which catches an index left stale by an edit, such
        // as prepending two messages without shifting the others by 2.
        for (qsizetype i = 0; i < c.list.size(); ++i) EXPECT_EQ(c.list.indexOf(c.list[i].id), i);
        EXPECT_EQ(longer.size(), 4);  // the source stays as it was
    }
    EXPECT_FALSE(longer.removedAt(1).contains(2));
    EXPECT_FALSE(longer.replacedAt(0, msg(7)).contains(1));
}

}  // namespace
}  // namespace app::testing
