/*
 * Tests the recording API client against the test server in both directions: the requests it
 * sends, and the models or exceptions it makes of the replies. By default the server answers from
 * its own store, and the results are compared with what that store holds. Where a special reply is
 * needed, a script takes the place of the real answer for one request. The list, the single
 * recording and the share are covered in turn.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/i18n/err_message.h"
#include "core/network/api_exception.h"
#include "features/meeting/services/recording_api.h"
#include "shared/models/json_format_error.h"
#include "tests/integration/recordings/recording_server_test.h"

namespace app::testing {
namespace {

using testing_support::await;
using testserver::Script;

class RecordingApiTest : public RecordingServerTest {
protected:
    // The API holds on to the base fixture's HTTP client, so it can be made only after the base
    // SetUp.
    void SetUp() override {
        RecordingServerTest::SetUp();
        api_ = std::make_unique<RecordingApi>(*dio_);
    }
    std::unique_ptr<RecordingApi> api_;
};

TEST_F(RecordingApiTest, PagesAllOrOnlyTheUsersOwn) {
    // All recordings make 45 + 3 = 48, the user's own 45. With 20 on a page, her third page holds
    // 45 - 40 = 5.
    addRecordings(alice_, 45);
    addRecordings(bob_, 3);

    const RecordingPage first = await(api_->listRecordings(false, 1));
    // The whole query is compared, so a mine parameter sent along with the value false would fail
    // here.
    EXPECT_EQ(lastRequest("GET", "/recordings")->query.toString(), "page=1&page_size=20");
    EXPECT_EQ(first.total, 48);
    ASSERT_EQ(first.items.size(), 20);
    EXPECT_EQ(first.items[0].meeting.title, QStringLiteral("周会 Weekly"));
    EXPECT_TRUE(first.items[0].isPlayable());
    // The model gives the path as the server stores it, without a host.
    EXPECT_EQ(first.items[0].playUrl(), testserver::RecordingApi::playlistUrl());

    const RecordingPage last = await(api_->listRecordings(true, 3));
    EXPECT_EQ(lastRequest("GET", "/recordings")->query.toString(), "page=3&page_size=20&mine=1");
    EXPECT_EQ(last.total, 45);
    EXPECT_EQ(last.items.size(), 5);
}

TEST_F(RecordingApiTest, ListRepliesOfEveryShape) {
    // One reply and its outcome. Where items is -1, failure tells a refusal by the server from
    // JSON that does not fit the model; total is compared only where the call succeeds.
    struct Case {
        const char* name;
        Script script;
        int items;  // -1: fails
        qint64 total;
        const char* failure;  // "api" or "json"
    };
    // A null or missing list counts as empty and leaves the total alone, so the first case keeps 5
    // beside no items. A fraction is cut, not rounded: 7.9 gives 7. Other types are not converted,
    // and one bad element or field fails the whole page.
    const Case cases[] = {
        {"null list", Script::reply(0).withData(QJsonObject{{"list", QJsonValue()}, {"total", 5}}),
         0, 5, ""},
        {"no data", Script::reply(0), 0, 0, ""},
        {"fractional total",
         Script::reply(0).withData(QJsonObject{{"list", QJsonArray{}}, {"total", 7.9}}), 0, 7, ""},
        // A refusal is not an empty list: the page must be able to say so.
        {"refused", Script::reply(10003, "no right"), -1, 0, "api"},
        {"total as text",
         Script::reply(0).withData(QJsonObject{{"list", QJsonArray{}}, {"total", "5"}}), -1, 0,
         "json"},
        {"element not an object",
         Script::reply(0).withData(QJsonObject{{"list", QJsonArray{1}}, {"total", 1}}), -1, 0,
         "json"},
        {"bad field",
         Script::reply(0).withData(
             QJsonObject{{"list", QJsonArray{QJsonObject{{"file_name", 5}}}}, {"total", 1}}),
         -1, 0, "json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before may have left, so that an unused script cannot answer this
        // request.
        server_.clearScripts();
        // The case is const, so withTimes works on a copy. Once is enough, as each branch sends a
        // single request.
        server_.script("GET", "/recordings", Script(c.script).withTimes(1));
        if (c.items >= 0) {
            const RecordingPage page = await(api_->listRecordings(false, 1));
            EXPECT_EQ(page.items.size(), c.items);
            EXPECT_EQ(page.total, c.total);
        } else if (QLatin1String(c.failure) == QLatin1String("api")) {
            try {
                await(api_->listRecordings(false, 1));
                // Reached only when the call returned; without it, a missing exception would pass
                // unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const ApiException& e) {
                // The code stays as the server sent it, while the message goes through errMessage.
                EXPECT_EQ(e.code(), 10003);
                EXPECT_EQ(e.message(), errMessage(10003, QStringLiteral("no right")));
            }
        } else {
            // The reply code was 0 here, so the server refused nothing; the data is at fault, and
            // the exception type must tell.
            EXPECT_THROW(await(api_->listRecordings(false, 1)), JsonFormatError);
        }
    }
}

TEST_F(RecordingApiTest, OneRecordingOrTheRefusal) {
    const qint64 id = addRecording(2, QStringLiteral("/media/recordings/hls/index.m3u8"),
                                   QStringLiteral("/media/recordings/recording.mp4"))
                          .id;
    const RecordingModel r = await(api_->getRecording(id));
    EXPECT_TRUE(lastRequest("GET", QStringLiteral("/recordings/%1").arg(id)));
    EXPECT_EQ(r.id, id);
    EXPECT_EQ(r.meeting.id, meetingId_);
    // Duration and size are not set in this test; they come from the fixture's recording and are
    // turned into text by the model.
    EXPECT_EQ(r.durationText(), "12:34");
    EXPECT_EQ(r.fileSizeText(), "1.5 MB");

    // The second reply reports success but has no data. For a single recording that is an error
    // too, raised with code 0, whereas the list call reads the same reply as an empty page.
    for (const Script& refusal : {Script::reply(10004, "recording not found"), Script::reply(0)}) {
        server_.script("GET", "/recordings/{id}", Script(refusal).withTimes(1));
        try {
            await(api_->getRecording(id));
            ADD_FAILURE() << "no error";
        } catch (const ApiException& e) {
            // Both scripts set a code, so value() has one to give. The message may be missing and
            // then counts as empty text.
            EXPECT_EQ(e.code(), refusal.code.value());
            EXPECT_EQ(e.message(), errMessage(e.code(), refusal.message.value_or(QString())));
        }
    }
}

TEST_F(RecordingApiTest, SharesWithUsersAndGroupsTheServerReceives) {
    const qint64 id =
        addRecording(2, QString(), QStringLiteral("/media/recordings/recording.mp4")).id;
    // alice is among the members, which is what lets her share to this group; the group made at
    // the end leaves her out.
    const qint64 team =
        server_.store()
            .addConversation(2, QStringLiteral("Team"), alice_, {alice_, bob_, carol_})
            .id;
    // body is the exact JSON expected. What is not given must be absent as a key, not sent empty:
    // the first case has neither notify_user_ids nor message.
    struct Case {
        const char* name;
        QString message;
        QList<qint64> groups;
        QList<qint64> users;
        QJsonObject body;
    };
    const Case cases[] = {
        {"a group only", QString(), {team}, {}, {{"notify_group_ids", QJsonArray{team}}}},
        {"two users, a group and a message",
         QStringLiteral("看看"),
         {team},
         {bob_, carol_},
         {{"notify_user_ids", QJsonArray{bob_, carol_}},
          {"notify_group_ids", QJsonArray{team}},
          {"message", "看看"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingShareModel share =
            await(api_->createShare(id, c.message, c.groups, c.users));
        EXPECT_EQ(jsonBody(*lastRequest("POST", QStringLiteral("/recordings/%1/share").arg(id))),
                  c.body);
        // The share just made is the last in the store. Its sender is checked here because the
        // request body names none.
        const testserver::RecordingShare& received = server_.meetings().shares().last();
        EXPECT_EQ(share.id, received.id);
        EXPECT_TRUE(share.createdAt);
        EXPECT_EQ(received.recordingId, id);
        EXPECT_EQ(received.sharedBy, alice_);
        EXPECT_EQ(received.userIds, c.users);
        EXPECT_EQ(received.groupIds, c.groups);
        EXPECT_EQ(received.message, c.message);
    }
    // A group alice is not in is refused, and nothing is stored.
    const qint64 others =
        server_.store().addConversation(2, QStringLiteral("Others"), bob_, {bob_, carol_}).id;
    // Counted just before the call, as the cases above have left their own shares in the store.
    const qsizetype before = server_.meetings().shares().size();
    EXPECT_THROW(await(api_->createShare(id, QString(), {others}, {})), ApiException);
    EXPECT_EQ(server_.meetings().shares().size(), before);
}

}  // namespace
}  // namespace app::testing
