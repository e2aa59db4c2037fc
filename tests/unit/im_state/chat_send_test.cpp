/*
 * Checks the sending side of a chat: a message appears locally at once, goes out as a message.send
 * frame, and is replaced when the server's message.new comes back for it. The tests drive the chat
 * through its notifier, read the frames the fake socket recorded, and play the server by
 * dispatching such a frame back with an id. The same fixture covers retries, uploads, recall and
 * deletion, where the fake remote supplies the answers. The timing tests rest on an echo limit
 * that SetUp shortens.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>

#include "core/network/http_request_error.h"
#include "tests/support/await.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace chat_send_test {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

constexpr qint64 kConv = 5;

class ChatSendTest : public ImStateFixture {
protected:
    void SetUp() override {
        ImStateFixture::SetUp();
        // Short enough for a missing echo to turn a message failed within a test. The waits of
        // 300, 60 and 140 ms below are chosen against this value and have to change with it.
        env_->echoTimeout = 150ms;
    }
    // Reads the state anew at each call, so a test sees the list as the latest event left it. The
    // result is a reference, so an element taken from it must not be used once the list has
    // changed.
    const MessageList& messages() { return chat(kConv).state().messages; }
    QList<FakeImSocket::Frame> sends() { return socket_->sentOf("message.send"); }
    // Returns the sent fields unchanged, adding just the server's id and the sender, so the chat
    // has to find its own local message from what it sent.
    void echo(qint64 id, const QJsonObject& sent) {
        QJsonObject data = sent;
        data["id"] = id;
        data["sender_id"] = kMe;
        socket_->dispatch("message.new", data);
    }
};

TEST_F(ChatSendTest, TextIsShownAtOnceAndTheEchoReplacesIt) {
    chat(kConv).setReply(3);
    chat(kConv).addAtUser(kBob);
    // The repeated user must not be listed twice.
    chat(kConv).addAtUser(kBob);
    EXPECT_EQ(chat(kConv).state().atUserIds, QList<qint64>{kBob});
    chat(kConv).sendText("   ");
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(sends().isEmpty());

    // kBob is now named both by the state and by the argument, yet the frame lists him once. The
    // spaces around the text are kept, although a text of spaces alone was dropped above.
    chat(kConv).sendText("  hi ", {kBob});
    ASSERT_EQ(messages().size(), 1);
    const MessageModel& local = messages()[0];
    EXPECT_LT(local.id, 0);
    EXPECT_TRUE(local.isPending);
    EXPECT_FALSE(local.sendFailed);
    EXPECT_EQ(local.content, "  hi ");
    EXPECT_EQ(local.senderId, kMe);
    EXPECT_EQ(local.senderName, "Me");
    EXPECT_EQ(local.senderAvatar, "/a/me.png");
    EXPECT_EQ(local.replyToId, 3);
    EXPECT_FALSE(chat(kConv).state().replyToId);
    EXPECT_TRUE(chat(kConv).state().atUserIds.isEmpty());
    ASSERT_EQ(sends().size(), 1);
    EXPECT_EQ(sends()[0].data, (QJsonObject{{"conversation_id", kConv},
                                            {"type", 1},
                                            {"content", "  hi "},
                                            {"at_users", QJsonArray{kBob}},
                                            {"reply_to_id", 3}}));

    // The echo takes the local message's place, so the count stays 1 and the negative id gives way
    // to 42.
    echo(42, sends()[0].data);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].id, 42);
    EXPECT_FALSE(messages()[0].isPending);
    QTest::qWait(300);  // past the echo time limit: nothing turns failed
    EXPECT_FALSE(messages()[0].sendFailed);
}

// The ids come from one counter shared by the chats, so no two local messages here get the same
// id: if the first had -1, the one in the other chat would have -2 and the third -3.
TEST_F(ChatSendTest, LocalIdsCountDownAcrossChats) {
    chat(kConv).sendText("a");
    chat(kConv + 1).sendText("b");
    chat(kConv).sendText("c");
    const qint64 first = messages()[0].id;
    EXPECT_EQ(chat(kConv + 1).state().messages[0].id, first - 1);
    EXPECT_EQ(messages()[1].id, first - 2);
}

TEST_F(ChatSendTest, AMessageThatCannotReachTheServerFailsAndCanBeRetried) {
    struct Case {
        const char* name;
        std::function<void()> send;  // sends one text somehow unsuccessfully
    };
    const Case cases[] = {
        {"socket down",
         [this] {
             socket_->setConnected(false);
             chat(kConv).sendText("x");
         }},
        {"frame refused",
         [this] {
             socket_->acceptsFrames = false;
             chat(kConv).sendText("x");
         }},
        {"no echo in time",
         [this] {
             chat(kConv).sendText("x");
             EXPECT_FALSE(messages()[0].sendFailed);
             EXPECT_TRUE(waitUntil([&] { return messages()[0].sendFailed; }, 2000ms));
         }},
        {"socket dropped before the echo",
         [this] {
             // The drop itself marks the waiting message failed: the checks after send() run at
             // once, without waiting for the 150 ms limit.
             chat(kConv).sendText("x");
             socket_->setConnected(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so the loop tears that down first. Its own
        // TearDown after the test then matches the last SetUp here.
        TearDown();
        SetUp();
        c.send();
        ASSERT_EQ(messages().size(), 1);
        const qint64 id = messages()[0].id;
        // A failed message stays pending as well; the two flags are not opposites.
        EXPECT_TRUE(messages()[0].isPending);
        EXPECT_TRUE(messages()[0].sendFailed);

        socket_->setConnected(false);
        chat(kConv).resendLocal(id);  // still down: stays failed
        EXPECT_TRUE(messages()[0].sendFailed);

        socket_->setConnected(true);
        socket_->acceptsFrames = true;
        // Drops the frames of the first attempt, so that the count below covers the retry alone.
        socket_->sent.clear();
        chat(kConv).resendLocal(id);
        // A retry reuses the local message and its id instead of adding another one.
        EXPECT_EQ(messages()[0].id, id);
        EXPECT_TRUE(messages()[0].isPending);
        EXPECT_FALSE(messages()[0].sendFailed);
        ASSERT_EQ(sends().size(), 1);
        echo(77, sends()[0].data);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].id, 77);
    }
}

TEST_F(ChatSendTest, ARetryRestartsTheEchoTimeLimit) {
    chat(kConv).sendText("x");  // its time limit ends 150 ms from now
    const qint64 id = messages()[0].id;
    QTest::qWait(60);
    // A retry needs a failed message and a working connection: the drop provides the first, the
    // reconnect the second.
    socket_->setConnected(false);
    socket_->setConnected(true);
    chat(kConv).resendLocal(id);  // a new limit, 150 ms from now
    // The message was sent at 0 ms and retried at about 60, so its limits end at 150 and 210. This
    // wait reaches about 200, where a timer left over from the first attempt would already have
    // marked it failed.
    QTest::qWait(140);            // the first limit has passed
    EXPECT_FALSE(messages()[0].sendFailed);
    EXPECT_TRUE(waitUntil([&] { return messages()[0].sendFailed; }, 2000ms));
}

TEST_F(ChatSendTest, RetryNeedsAFailedMessage) {
    chat(kConv).sendText("pending");
    socket_->sent.clear();
    // Neither a message still waiting for its echo nor an unknown id may put a frame on the
    // socket.
    chat(kConv).resendLocal(messages()[0].id);
    chat(kConv).resendLocal(-999'999);
    EXPECT_TRUE(sends().isEmpty());
}

TEST_F(ChatSendTest, FilesAreUploadedThenSent) {
    struct Case {
        const char* name;
        int type;
        QString thumbnail;
        // The whole frame is compared, so a key that should be absent matters too: at_users is
        // missing in each case although a user was added, and thumbnail_url appears for the video
        // but not for the file, whose upload also returned one.
        QJsonObject expected;
    };
    const Case cases[] = {
        {"file",
         3,
         "/t/1.jpg",
         {{"conversation_id", kConv},
          {"type", 3},
          {"content", ""},
          {"file_url", "/f/1"},
          {"file_name", "a.bin"},
          {"file_size", 2048},
          {"reply_to_id", 3}}},
        {"image without a thumbnail",
         2,
         "",
         {{"conversation_id", kConv},
          {"type", 2},
          {"content", ""},
          {"file_url", "/f/1"},
          {"file_name", "a.bin"},
          {"file_size", 2048},
          {"reply_to_id", 3}}},
        {"video",
         5,
         "/t/1.jpg",
         {{"conversation_id", kConv},
          {"type", 5},
          {"content", ""},
          {"file_url", "/f/1"},
          {"file_name", "a.bin"},
          {"file_size", 2048},
          {"thumbnail_url", "/t/1.jpg"},
          {"reply_to_id", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The frame's name and size come from this result: a.bin is sent, while the local name
        // goes to the upload alone.
        remote_->uploadResult = ImUploadResult{
            .fileName = "a.bin", .fileSize = 2048, .fileUrl = "/f/1", .thumbnailUrl = c.thumbnail};
        chat(kConv).setReply(3);
        chat(kConv).addAtUser(kBob);
        ChatNotifier& n = chat(kConv);
        const bool sent = await(c.type == 3   ? n.sendFile("bytes", "local name.bin")
                                : c.type == 2 ? n.sendImage("bytes", "local name.bin")
                                              : n.sendVideo("bytes", "local name.bin"));
        EXPECT_TRUE(sent);
        EXPECT_EQ(remote_->uploadedNames, QList<QString>{"local name.bin"});
        ASSERT_EQ(sends().size(), 1);
        EXPECT_EQ(sends()[0].data, c.expected);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].type, c.type);
        EXPECT_TRUE(messages()[0].isPending);
        EXPECT_FALSE(chat(kConv).state().replyToId);
        EXPECT_EQ(chat(kConv).state().atUserIds,
                  QList<qint64>{kBob});  // only a text send empties it
    }
}

TEST_F(ChatSendTest, AFailedUploadAddsNothing) {
    remote_->uploadResult.reset();
    // With no upload result there is nothing to send, so neither a message nor a frame may remain.
    EXPECT_FALSE(await(chat(kConv).sendImage("bytes", "shot.png")));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(socket_->sent.isEmpty());

    remote_->uploadResult =
        ImUploadResult{.fileName = "a", .fileSize = 1, .fileUrl = "/f/a", .thumbnailUrl = {}};
    socket_->setConnected(false);
    // The returned value tells whether the upload led to a message, not whether that message
    // reached the server.
    EXPECT_TRUE(await(chat(kConv).sendFile("bytes", "a")));  // added, though failed at once
    EXPECT_TRUE(messages()[0].sendFailed);
}

TEST_F(ChatSendTest, RecallAndDelete) {
    remote_->addHistory(kConv, 1, 3);
    await(chat(kConv).load());
    settle();

    // History 1 to 3 is listed oldest first, so message 2 stands at index 1.
    EXPECT_TRUE(await(chat(kConv).revokeMessage(2)));
    EXPECT_TRUE(messages()[1].revokedAt);
    EXPECT_TRUE(await(chat(kConv).deleteMessage(3)));
    EXPECT_EQ(messages().size(), 2);

    remote_->revokeResult = false;
    remote_->deleteResult = false;
    // When the server refuses, the call returns false and the message stays as it was.
    EXPECT_FALSE(await(chat(kConv).revokeMessage(1)));
    EXPECT_FALSE(await(chat(kConv).deleteMessage(1)));
    EXPECT_FALSE(messages()[0].revokedAt);
    EXPECT_EQ(messages().size(), 2);

    settle();
    // The recall and the deletion must have reached the cache too, not just the state on screen.
    const QList<MessageModel> cached = await(cache_->queryByConversation(kConv));
    ASSERT_EQ(cached.size(), 2);
    EXPECT_TRUE(cached[1].revokedAt);

    // A message the server never had is only removed here.
    socket_->setConnected(false);
    chat(kConv).sendText("local");
    const qint64 local = messages().last().id;
    EXPECT_FALSE(await(chat(kConv).revokeMessage(local)));
    EXPECT_TRUE(await(chat(kConv).deleteMessage(local)));
    EXPECT_EQ(messages().size(), 2);
    // The refused requests for message 1 were still made and are recorded; the local id is in
    // neither list, so the server was not asked about it.
    EXPECT_EQ(remote_->deleted, (QList<qint64>{3, 1}));
    EXPECT_EQ(remote_->revoked, (QList<qint64>{2, 1}));
}

}  // namespace chat_send_test
}  // namespace app::testing
