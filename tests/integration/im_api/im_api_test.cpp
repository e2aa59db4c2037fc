/*
 * Runs the chat service's client, ImApi, against a test server, with Alice signed in and a group
 * of three ready. The tests act through the API and then look at what came back, at the request
 * the server recorded or at the server's own store. Failures are produced with scripts that
 * replace the server's reply, often for one request only. The checks pin down three ways of
 * reporting failure: lists, history and uploads throw, actions and creation answer false or
 * nothing, and the public configuration falls back to empty or off.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>

#include "core/network/api_exception.h"
#include "core/network/http_request_error.h"
#include "core/network/response_format_error.h"
#include "engine/state/provider_container.h"
#include "features/im/services/im_api.h"
#include "shared/models/json_format_error.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/await.h"
#include "tests/unit/im_models/test_texts.h"

namespace app::testing {
namespace {

using testing_support::await;
using testserver::Script;

// Describes one file for an upload form. An empty fileName leaves the name unset, and the content
// type is left empty in every case.
MultipartForm::File filePart(const QString& path, const QString& fileName = {},
                             const QString& field = QStringLiteral("file")) {
    return MultipartForm::File{.field = field, .path = path, .fileName = fileName, .contentType = {}};
}

class ImApiTest : public SignedInServerTest {
protected:
    static void SetUpTestSuite() { installMessageTexts(); }

    void SetUp() override {
        // The base class must come first: the client and the users it prepares are needed for the
        // API object and the group below.
        SignedInServerTest::SetUp();
        api_ = std::make_unique<ImApi>(*dio_);
        group_ = server_.store()
                     .addConversation(2, QStringLiteral("Team"), alice_, {alice_, bob_, carol_})
                     .id;
    }

    // Posts m0, m1 and so on as Bob and returns the ids in posting order, oldest first. Tests rely
    // on that order when they pick a cursor by index.
    QList<qint64> postMessages(qint64 conversationId, int count) {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids.append(server_.postMessage(conversationId, bob_, QStringLiteral("m%1").arg(i)).id);
        return ids;
    }

    std::unique_ptr<ImApi> api_;
    qint64 group_ = 0;
};

TEST_F(ImApiTest, ListsConversations) {
    // This direct conversation has no message. The group gets one afterwards, which puts it first
    // in the list.
    server_.store().addConversation(1, QString(), alice_, {alice_, bob_});
    server_.postMessage(group_, bob_, QStringLiteral("hello"));
    const QList<ConversationModel> list = await(api_->listConversations());
    ASSERT_EQ(list.size(), 2);
    const ConversationModel& team = list.first();  // the server orders by last activity
    EXPECT_EQ(team.id, group_);
    EXPECT_EQ(team.name, "Team");
    EXPECT_TRUE(team.isGroup());
    EXPECT_EQ(team.memberCount, 3);
    ASSERT_TRUE(team.lastMsg);
    EXPECT_EQ(team.lastMsg->content, "hello");
    // Bob wrote the message, so it counts as unread for Alice.
    EXPECT_EQ(team.unreadCount, 1);

    // withTimes(1) limits the refusal to one request, after which the server answers for itself
    // again.
    server_.script("GET", "/conversations", Script::reply(50001, "busy").withTimes(1));
    EXPECT_THROW(await(api_->listConversations()), ApiException);
}

// Two different errors: a list holding a bad record, here an id sent as text, raises
// JsonFormatError, while data that is not a list at all raises ResponseFormatError.
TEST_F(ImApiTest, ARecordOfTheWrongShapeFailsTheList) {
    server_.script("GET", "/conversations",
                   Script::reply(0).withData(QJsonArray{QJsonObject{{"id", "1"}}}));
    EXPECT_THROW(await(api_->listConversations()), JsonFormatError);
    // The first script is removed, so that only the second one shapes the next reply.
    server_.clearScripts();
    server_.script("GET", "/conversations", Script::reply(0).withData(QJsonObject{{"id", 1}}));
    EXPECT_THROW(await(api_->listConversations()), ResponseFormatError);
}

TEST_F(ImApiTest, TransportFailuresPassOnUnchanged) {
    server_.script("GET", "/conversations/{id}/members", Script::status(500));
    // Caught by hand and not with EXPECT_THROW, because the status code inside the error is
    // checked too. ADD_FAILURE covers the case where nothing is thrown.
    try {
        await(api_->listMembers(group_));
        ADD_FAILURE() << "expected an HttpRequestError";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
}

// The type decides which options reach the body. Type 1 sends the target if there is one and drops
// a name. Type 2 sends name and members even when they are empty. Type 3 sends nothing but the
// type.
TEST_F(ImApiTest, CreateConversationSendsWhatTheTypeNeeds) {
    struct Case {
        int type;
        ImApi::NewConversation options;
        QJsonObject body;
    };
    const Case cases[] = {
        {1, {.targetUserId = bob_}, {{"type", 1}, {"target_user_id", bob_}}},
        {1, {}, {{"type", 1}}},
        {1, {.name = "ignored"}, {{"type", 1}}},
        {2,
         {.name = "Trio", .memberIds = QList<qint64>{bob_, carol_}},
         {{"type", 2}, {"name", "Trio"}, {"member_ids", QJsonArray{bob_, carol_}}}},
        {2, {}, {{"type", 2}, {"name", ""}, {"member_ids", QJsonArray{}}}},
        {3, {.targetUserId = bob_, .name = "x"}, {{"type", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.body).toJson().toStdString());
        // Without this, lastRequest could return the request of the case before if this call sent
        // none.
        server_.clearRequests();
        // The answer is ignored on purpose. Some of these bodies are refused by the server, which
        // gives an empty result and no exception, and only the body matters here.
        await(api_->createConversation(c.type, c.options));
        const auto request = lastRequest("POST", "/conversations");
        ASSERT_TRUE(request);
        EXPECT_EQ(jsonBody(*request), c.body);
    }
}

TEST_F(ImApiTest, CreateConversationAnswersTheNewRecordOrNone) {
    const auto direct = await(api_->createConversation(1, {.targetUserId = bob_}));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->type, 1);
    EXPECT_FALSE(direct->isGroup());

    const auto group = await(
        api_->createConversation(2, {.name = "Trio", .memberIds = QList<qint64>{bob_, carol_}}));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Trio");
    // Bob and Carol were named and Alice, who created the group, is added by the server, which
    // makes 3.
    EXPECT_EQ(group->memberCount, 3);

    // The server refuses a direct conversation without a target.
    EXPECT_FALSE(await(api_->createConversation(1)));
    // Success without data also gives no record, so a caller cannot take an empty answer to mean a
    // refusal code.
    server_.script("POST", "/conversations", Script::reply(0));  // code 0 without data
    EXPECT_FALSE(await(api_->createConversation(1, {.targetUserId = carol_})));
}

TEST_F(ImApiTest, ConversationActionsAnswerWhetherTheServerAgreed) {
    struct Case {
        const char* name;
        const char* method;
        const char* pattern;
        // The lambdas are plain functions that hand on the API's own task. They capture nothing,
        // so nothing of theirs has to outlive the call.
        std::function<QCoro::Task<bool>(ImApi&, qint64)> call;
        bool aliceOwns = true;  // the owner cannot leave, only dissolve
    };
    const Case cases[] = {
        {"update", "PUT", "/conversations/{id}",
         [](ImApi& a, qint64 id) { return a.updateConversation(id, "New"); }},
        {"mute", "PATCH", "/conversations/{id}/mute-all",
         [](ImApi& a, qint64 id) { return a.setMuteAll(id, true); }},
        {"deleteForMe", "DELETE", "/conversations/{id}/for-me",
         [](ImApi& a, qint64 id) { return a.deleteConversationForMe(id); }},
        {"leave", "DELETE", "/conversations/{id}/members/me",
         [](ImApi& a, qint64 id) { return a.leaveConversation(id); }, false},
        {"dissolve", "DELETE", "/conversations/{id}",
         [](ImApi& a, qint64 id) { return a.dissolveConversation(id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 owner = c.aliceOwns ? alice_ : bob_;
        // Each case gets a conversation of its own, because leaving, deleting or dissolving one
        // would spoil it for the next case.
        const qint64 id =
            server_.store()
                .addConversation(2, QStringLiteral("G"), owner, {owner, alice_, carol_})
                .id;
        // The first call meets the scripted refusal and answers false, the second reaches the real
        // handler and answers true. A count of exactly 2 shows that the refused call was sent once
        // and not repeated behind the caller's back.
        server_.script(c.method, c.pattern, Script::reply(40300, "no").withTimes(1));
        EXPECT_FALSE(await(c.call(*api_, id)));
        EXPECT_TRUE(await(c.call(*api_, id)));
        EXPECT_EQ(server_.requestCount(c.method, c.pattern), 2);
    }
}

TEST_F(ImApiTest, MuteAllSendsOneOrZero) {
    const qint64 id = group_;
    EXPECT_TRUE(await(api_->setMuteAll(id, true)));
    const QString path = QStringLiteral("/conversations/%1/mute-all").arg(id);
    // The body carries the number 1 or 0, not a JSON boolean. The store is checked as well, to
    // show that the server understood it.
    EXPECT_EQ(jsonBody(*lastRequest("PATCH", path)), (QJsonObject{{"mute_all", 1}}));
    EXPECT_TRUE(server_.store().conversation(id)->muteAll);
    EXPECT_TRUE(await(api_->setMuteAll(id, false)));
    EXPECT_EQ(jsonBody(*lastRequest("PATCH", path)), (QJsonObject{{"mute_all", 0}}));
    EXPECT_FALSE(server_.store().conversation(id)->muteAll);
}

TEST_F(ImApiTest, ListsMembers) {
    const QList<ConversationMemberModel> members = await(api_->listMembers(group_));
    ASSERT_EQ(members.size(), 3);
    // Members come in the order in which SetUp added them: Alice, Bob, Carol.
    EXPECT_EQ(members[0].userId, alice_);
    EXPECT_EQ(members[0].role, member_role::kOwner);
    EXPECT_EQ(members[1].userName, "Bob");
    EXPECT_EQ(members[2].conversationId, group_);

    server_.script("GET", "/conversations/{id}/members", Script::reply(40400, "gone"));
    // A refusal throws, so it cannot be mistaken for a conversation without members.
    EXPECT_THROW(await(api_->listMembers(group_)), ApiException);
}

TEST_F(ImApiTest, HistoryComesOldestFirstWithTheServersTotal) {
    const QList<qint64> ids = postMessages(group_, 8);

    const ImApi::MessageHistory newest = await(api_->listMessages(group_, 5));
    // The total counts the whole conversation, not the 5 messages asked for.
    EXPECT_EQ(newest.total, 8);
    QList<qint64> got;
    for (const MessageModel& m : newest.messages) got.append(m.id);
    // Of ids 0 to 7 the newest five are 3 to 7, which is mid(3). The API turns the server's order
    // round, so they compare equal to the posting order.
    EXPECT_EQ(got, ids.mid(3));  // the server sends newest first

    // Both cursors leave out the message they name. Before ids[3] come 0, 1 and 2; after ids[5]
    // come 6 and 7.
    const auto older = await(api_->listMessages(group_, 50, {.beforeId = ids[3]}));
    ASSERT_EQ(older.messages.size(), 3);
    EXPECT_EQ(older.messages.first().id, ids[0]);
    EXPECT_EQ(older.messages.last().id, ids[2]);

    const auto newer = await(api_->listMessages(group_, 50, {.afterId = ids[5]}));
    ASSERT_EQ(newer.messages.size(), 2);
    EXPECT_EQ(newer.messages.first().id, ids[6]);
}

TEST_F(ImApiTest, HistorySendsTheCursorOnlyWhenGiven) {
    const QString path = QStringLiteral("/conversations/%1/messages").arg(group_);
    await(api_->listMessages(group_, 50));
    auto request = lastRequest("GET", path);
    ASSERT_TRUE(request);
    // The page is 1 even when a cursor is given elsewhere, as paging goes by message id. The limit
    // travels as page_size.
    EXPECT_EQ(request->query.queryItemValue("page"), "1");
    EXPECT_EQ(request->query.queryItemValue("page_size"), "50");
    EXPECT_FALSE(request->query.hasQueryItem("before_id"));
    EXPECT_FALSE(request->query.hasQueryItem("after_id"));

    // Both cursors may be set at once and are passed on as they are, without a check that such
    // messages exist.
    await(api_->listMessages(group_, 1, {.beforeId = 90, .afterId = 10}));
    request = lastRequest("GET", path);
    EXPECT_EQ(request->query.queryItemValue("page_size"), "1");
    EXPECT_EQ(request->query.queryItemValue("before_id"), "90");
    EXPECT_EQ(request->query.queryItemValue("after_id"), "10");
}

TEST_F(ImApiTest, HistoryRefusalsRaiseApiException) {
    struct Case {
        Script script;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {Script::reply(40400, "conversation not found"), 40400, "conversation not found"},
        {Script::reply(0, "ok"), 0, "ok"},  // code 0 without data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        server_.clearScripts();
        server_.script("GET", "/conversations/{id}/messages", c.script);
        try {
            await(api_->listMessages(group_, 50));
            ADD_FAILURE() << "expected an ApiException";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    // Data that lacks the message list is accepted as an empty page, and its total of 5 is still
    // passed on.
    server_.clearScripts();
    server_.script("GET", "/conversations/{id}/messages",
                   Script::reply(0).withData(QJsonObject{{"total", 5}}));
    const auto history = await(api_->listMessages(group_, 50));
    EXPECT_TRUE(history.messages.isEmpty());
    EXPECT_EQ(history.total, 5);
}

TEST_F(ImApiTest, DeletesAndRecallsMessages) {
    const qint64 fromBob = server_.postMessage(group_, bob_, QStringLiteral("bob's")).id;
    const qint64 mine = server_.postMessage(group_, alice_, QStringLiteral("mine")).id;
    // The server's refusal to recall someone else's message comes back as false, not as an
    // exception.
    EXPECT_FALSE(await(api_->revokeMessage(fromBob)));  // only the sender may recall
    EXPECT_TRUE(await(api_->revokeMessage(mine)));
    // A recalled message stays in the store and is only marked. Deleting it takes it out, which is
    // why the second delete answers false.
    EXPECT_TRUE(server_.store().message(mine)->isRevoked());
    EXPECT_TRUE(await(api_->deleteMessage(mine)));
    EXPECT_FALSE(server_.store().message(mine));
    EXPECT_FALSE(await(api_->deleteMessage(mine)));
}

TEST_F(ImApiTest, UploadsAFileWithANonAsciiName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    QByteArray bytes(200 * 1024, '\0');
    // Fills 204800 bytes with a repeating pattern that includes zero bytes and values above 127.
    // It runs 0, 7, 14 and so on, and at i = 36 it wraps, as 252 % 251 = 1.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 251);
    {
        // The inner block closes the file before the upload, so that all buffered bytes are on
        // disk when it is read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString name = QStringLiteral("截图_0703_140509.png");
    // Whatever field name the caller gave, the form's field is "file".
    const ImApi::UploadResult result =
        await(api_->uploadFile(filePart(path, name, QStringLiteral("attachment"))));
    // The name has been through the form to the server and back, so equality shows that its
    // non-ASCII characters survived the encoding.
    EXPECT_EQ(result.fileName, name);
    EXPECT_EQ(result.fileSize, bytes.size());
    EXPECT_TRUE(result.fileUrl.startsWith("/uploads/"));
    EXPECT_FALSE(result.thumbnailUrl.isEmpty());
    EXPECT_EQ(server_.requestCount("POST", "/files/upload"), 1);
}

TEST_F(ImApiTest, UploadRefusalsAndMissingFields) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes");
    }
    struct Case {
        Script script;
        const char* message;
    };
    // The server's message is used when there is one. When it is empty, the fallback text stands
    // in, also for code 0 without data.
    const Case cases[] = {
        {Script::reply(41300, ""), "<upload failed>"},
        {Script::reply(41300, "file too large"), "file too large"},
        {Script::reply(0, ""), "<upload failed>"},  // no data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        server_.clearScripts();
        server_.script("POST", "/files/upload", c.script);
        try {
            await(api_->uploadFile(filePart(path)));
            ADD_FAILURE() << "expected an ApiException";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }

    server_.clearScripts();
    // The reply has no thumbnail, which becomes an empty string and not an error. The size 5.0 is
    // read as the whole number 5.
    server_.script("POST", "/files/upload",
                   Script::reply(0).withData(QJsonObject{
                       {"file_name", "notes.txt"}, {"file_url", "/u/1"}, {"file_size", 5.0}}));
    const auto result = await(api_->uploadFile(filePart(path)));
    EXPECT_EQ(result.fileSize, 5);
    EXPECT_TRUE(result.thumbnailUrl.isEmpty());
}

TEST_F(ImApiTest, UploadOfAMissingFileFailsAsATransportError) {
    // The file is opened before anything is sent, so the failure arises on this side and the
    // server sees no upload. It has the same type as a network error, and callers need just one
    // handler for both.
    EXPECT_THROW(await(api_->uploadFile(filePart("/nonexistent/file.bin"))), HttpRequestError);
    EXPECT_EQ(server_.requestCount("POST", "/files/upload"), 0);
}

TEST_F(ImApiTest, PublicConfiguration) {
    server_.setPublicConfig({{"nav.im_enabled", "0"}, {"nav.contact_enabled", true}});
    const QJsonObject configs = await(api_->getPublicConfigs());
    // Values keep their JSON type: "0" stays text and true stays a boolean, so readers must cope
    // with both forms.
    EXPECT_EQ(configs.value("nav.im_enabled"), QJsonValue("0"));
    EXPECT_EQ(configs.value("nav.contact_enabled"), QJsonValue(true));

    server_.script("GET", "/configs/public", Script::reply(50000, "down").withTimes(1));
    // A refused configuration gives an empty object and no exception, so callers see it as if no
    // key were set.
    EXPECT_TRUE(await(api_->getPublicConfigs()).isEmpty());
}

TEST_F(ImApiTest, ReadReceiptSwitch) {
    struct Case {
        QJsonValue value;
        bool enabled;
    };
    // On are the number 1, the boolean true and the exact texts "1" and "true". The rest is off,
    // including 2, "yes", "TRUE", null and a missing key.
    const Case cases[] = {
        {"1", true},
        {"true", true},
        {1, true},
        {1.0, true},
        {true, true},
        {"0", false},
        {"false", false},
        {"yes", false},
        {2, false},
        {false, false},
        {"TRUE", false},
        {QJsonValue(), false},
        {QJsonValue(QJsonValue::Undefined), false},
    };
    for (const Case& c : cases) {
        // QJsonDocument takes only an array or an object, hence the array around the single value.
        // An Undefined value shows up in the trace as null.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson().toStdString());
        QJsonObject config{{"nav.im_enabled", "1"}};
        // Undefined stands for a key that is not there, so it is not inserted.
        if (!c.value.isUndefined()) config.insert("im.read_receipt_enabled", c.value);
        server_.setPublicConfig(config);
        EXPECT_EQ(await(api_->isReadReceiptEnabled()), c.enabled);
    }
    // The switch is on at the server, so each false below can only come from the failed request.
    // The final true shows that a failure is not remembered.
    server_.setPublicConfig({{"im.read_receipt_enabled", "1"}});
    server_.script("GET", "/configs/public", Script::status(503).withTimes(1));
    EXPECT_FALSE(await(api_->isReadReceiptEnabled()));
    server_.script("GET", "/configs/public", Script::reply(0).withRawBody("not json").withTimes(1));
    EXPECT_FALSE(await(api_->isReadReceiptEnabled()));
    EXPECT_TRUE(await(api_->isReadReceiptEnabled()));
}

TEST_F(ImApiTest, TheProviderFollowsTheSharedClient) {
    // The container gets the fixture's client in place of the one the provider would make, so the
    // API read from it talks to the test server as Alice. The three members of the group confirm
    // that.
    engine::ProviderContainer container({dioProvider.overrideWithValue(dio_)});
    ImApi& api = container.read(imApiProvider);
    EXPECT_EQ(await(api.listMembers(group_)).size(), 3);
}

}  // namespace
}  // namespace app::testing
