/*
 * Loads the large data set into two separate servers and checks that its size matches the
 * published constants and that both hold the same content. A single conversation is compared in
 * detail as a sample.
 */
#include "tests/server/demo_data.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

namespace server_tests {
namespace {

using testserver::DemoData;

TEST(LargeDataTest, HasTheAdvertisedSizeAndIsTheSameEveryRun) {
    testserver::TestServer first;
    first.loadLargeData();
    const qint64 alice = *first.userId(DemoData::kMainUsername);
    const auto convs = first.store().conversationsOf(alice);
    EXPECT_EQ(convs.size(), DemoData::kLargeConversationCount);
    qsizetype messages = 0;
    // Only alice's conversations are counted, so the message constant describes what she can see.
    for (const auto* c : convs) messages += first.store().messages(c->id).size();
    EXPECT_EQ(messages, DemoData::kLargeMessageCount);

    testserver::TestServer second;
    second.loadLargeData();
    // An id taken from the first server is looked up in the second, so ids must be assigned
    // identically on each load. The middle of the list is used rather than an edge.
    const qint64 probe = convs[convs.size() / 2]->id;
    ASSERT_NE(second.store().conversation(probe), nullptr);
    EXPECT_EQ(second.store().conversation(probe)->memberIds(),
              first.store().conversation(probe)->memberIds());
    EXPECT_EQ(second.store().lastMessage(probe)->content,
              first.store().lastMessage(probe)->content);
    EXPECT_EQ(second.store().unreadCount(probe, alice), first.store().unreadCount(probe, alice));
}

}  // namespace
}  // namespace server_tests
