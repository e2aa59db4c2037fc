/*
 * Runs MeetingApi against the in-process test server and checks both sides of each call: the
 * request the server received and the value or exception the client makes of the reply. Ordinary
 * cases use the server's own meeting data, while scripted replies stand in for refusals, odd
 * shapes and HTTP errors. The methods differ in how they report a refusal: some return it inside
 * the reply, some return false or no value, and some throw an ApiException, and the tests pin down
 * which does what. Tests start signed in as alice, who hosts neither fixture meeting, and switch
 * to bob where the host is needed.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "core/i18n/err_message.h"
#include "core/network/api_exception.h"
#include "core/network/http_request_error.h"
#include "core/network/response_format_error.h"
#include "features/meeting/services/meeting_api.h"
#include "shared/models/json_format_error.h"
#include "tests/integration/meeting_api/meeting_api_fixture.h"
#include "tests/server/api_codes.h"
#include "tests/server/jwt.h"

namespace app::testing {
namespace {

using testing_support::await;
using testserver::Script;
namespace codes = testserver::api_codes;

// Adds a MeetingApi to the signed-in fixture, along with a helper that turns a thrown ApiException
// into a code the tests can compare.
class MeetingApiTest : public MeetingServerTest {
protected:
    void SetUp() override {
        MeetingServerTest::SetUp();
        // The base SetUp() must run first, because the API object is built on the dio_ it leaves
        // ready.
        api_ = std::make_unique<MeetingApi>(*dio_);
    }

    // The code an ApiException carries, or none when |task| does not throw one.
    template <class Task>
    std::optional<int> apiErrorCode(Task&& task) {
        // No value and 0 mean different things here. No value says the call finished without an
        // ApiException, while 0 says one was thrown although the server answered with code 0, as
        // happens when needed data is absent. An exception of another type is not caught and fails
        // the test.
        try {
            await(std::forward<Task>(task));
        } catch (const ApiException& e) {
            return e.code();
        }
        return std::nullopt;
    }

    std::unique_ptr<MeetingApi> api_;
};

TEST_F(MeetingApiTest, ListMeetingsSendsThePageAndReadsTheRecords) {
    // This scheduled meeting must be filtered out below: status 2 finds the two fixture meetings,
    // and status 1 finds this one alone.
    addMeeting(QStringLiteral("Later"), QString(), testserver::meeting_status::kScheduled);
    const MeetingListReply page = await(api_->listMeetings(100, 2));
    const auto request = lastRequest("GET", "/meetings");
    ASSERT_TRUE(request);
    // The caller gives the page size and the status; page=1 is added by the client.
    EXPECT_EQ(request->query.toString(), "page=1&page_size=100&status=2");
    EXPECT_FALSE(page.refused());
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.list.size(), 2);
    for (const MeetingModel& m : page.list) {
        EXPECT_EQ(m.status, meeting_status::kInProgress);
        EXPECT_EQ(m.hostId, bob_);
        EXPECT_EQ(m.hostName, "Bob");
        // The fixture sets a real start for each meeting that is not merely scheduled, so both
        // records must carry one.
        EXPECT_TRUE(m.actualStartAt);
    }
    EXPECT_EQ(await(api_->listMeetings(100, 1)).list.size(), 1);
}

// A refused list is not an empty one: the caller can show an error instead of "no meetings".
TEST_F(MeetingApiTest, ListMeetingsTellsARefusalFromAnEmptyList) {
    // The script answers one request. The next unscripted call goes back to the server's own data,
    // which holds no meeting with status 3.
    server_.script("GET", "/meetings", Script::reply(50001, "busy").withTimes(1));
    const MeetingListReply refused = await(api_->listMeetings(100, 2));
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.refusal->code, 50001);
    EXPECT_EQ(refused.refusal->message, "busy");
    EXPECT_TRUE(refused.list.isEmpty());
    EXPECT_EQ(refused.total, 0);

    const MeetingListReply empty = await(api_->listMeetings(100, 3));
    EXPECT_FALSE(empty.refused());
    EXPECT_TRUE(empty.list.isEmpty());

    // A missing list key counts as an empty list and not as a refusal, and the total is still
    // taken from the reply.
    server_.script("GET", "/meetings",
                   Script::reply(0).withData(QJsonObject{{"total", 3}}).withTimes(1));
    const MeetingListReply onlyTotal = await(api_->listMeetings(100, 2));
    EXPECT_FALSE(onlyTotal.refused());
    EXPECT_TRUE(onlyTotal.list.isEmpty());
    EXPECT_EQ(onlyTotal.total, 3);

    // Success without data is reported as refused, so the caller does not mistake it for a list
    // with no meetings.
    server_.script("GET", "/meetings", Script::reply(0).withTimes(1));  // code 0, no data
    EXPECT_TRUE(await(api_->listMeetings(100, 2)).refused());
}

TEST_F(MeetingApiTest, ListMeetingsFailures) {
    // Three failures, three exception types: a record that cannot be read, data that is an array
    // where an object is expected, and an HTTP error status.
    server_.script("GET", "/meetings",
                   Script::reply(0)
                       .withData(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", "1"}}}}})
                       .withTimes(1));
    EXPECT_THROW(await(api_->listMeetings(100, 2)), JsonFormatError);
    server_.script("GET", "/meetings", Script::reply(0).withData(QJsonArray{}).withTimes(1));
    EXPECT_THROW(await(api_->listMeetings(100, 2)), ResponseFormatError);
    server_.script("GET", "/meetings", Script::status(503).withTimes(1));
    EXPECT_THROW(await(api_->listMeetings(100, 2)), HttpRequestError);
}

TEST_F(MeetingApiTest, CreateMeetingSendsOnlyTheKeysItNeeds) {
    // The start is given in local time at UTC+8 and must be sent in UTC: 11:04:05 minus 8 hours is
    // 03:04:05. The milliseconds are part of the expected text.
    const QDateTime start(QDate(2024, 1, 2), QTime(11, 4, 5), Qt::OffsetFromUTC, 8 * 3600);
    const QString startText = QStringLiteral("2024-01-02T03:04:05.000Z");
    struct Case {
        const char* name;
        MeetingCreateOptions options;
        QJsonObject extra;
    };
    // The extra column lists the keys expected beyond the title, start and type. A password is
    // sent when it is both asked for and not empty, so the two half-filled cases add nothing. The
    // end time is one hour after the start, 12:04:05 at UTC+8, hence 04:04:05 in UTC.
    const Case cases[] = {
        {"no options", {}, {}},
        {"password asked but empty", {.hasPassword = true, .password = QString()}, {}},
        {"password given but not asked", {.hasPassword = false, .password = "x"}, {}},
        {"password", {.hasPassword = true, .password = "1234"}, {{"password", "1234"}}},
        {"recording", {.recording = true}, {{"recording", 1}}},
        {"end time", {.endAt = start.addSecs(3600)}, {{"end_at", "2024-01-02T04:04:05.000Z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingModel created =
            await(api_->createMeeting(2, start, QStringLiteral("Plan"), c.options));
        QJsonObject expected{{"title", "Plan"}, {"start_at", startText}, {"meeting_type", 2}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            expected.insert(it.key(), it.value());
        const auto request = lastRequest("POST", "/meetings");
        ASSERT_TRUE(request);
        // The whole body is compared, so a key sent without need fails the test just as a missing
        // one does.
        EXPECT_EQ(jsonBody(*request), expected);
        EXPECT_EQ(created.title, "Plan");
        EXPECT_EQ(created.hostId, alice_);
        EXPECT_EQ(created.meetingType, 2);
        EXPECT_EQ(created.status, meeting_status::kScheduled);
        // The expected flag follows from what was sent: asking for an empty password leaves the
        // meeting without one.
        EXPECT_EQ(created.hasPassword, c.extra.contains("password") ? 1 : 0);
        EXPECT_EQ(created.recording, c.options.recording ? 1 : 0);
        EXPECT_NE(created.chatConvId, 0);
    }
}

TEST_F(MeetingApiTest, CreateMeetingRefusals) {
    const QDateTime start = QDateTime::currentDateTime();
    // The exception is caught by hand because its message is checked too, which apiErrorCode()
    // would drop. The blank title is passed on by the client and refused by the server.
    try {
        await(api_->createMeeting(1, start, QStringLiteral("  ")));  // the server wants a title
        ADD_FAILURE() << "expected an ApiException";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), codes::kInvalidParams);
        // For this code the message is what errMessage() makes of the code and the server's text,
        // not necessarily the bare text.
        EXPECT_EQ(e.message(),
                  errMessage(codes::kInvalidParams, QStringLiteral("a title is needed")));
    }
    // A created meeting has to come back in the reply, so code 0 without data still throws, and
    // the exception carries that 0.
    server_.script("POST", "/meetings", Script::reply(0).withTimes(1));
    EXPECT_EQ(apiErrorCode(api_->createMeeting(1, start, QStringLiteral("T"))), 0);
}

TEST_F(MeetingApiTest, JoinSendsThePasswordOnlyWhenThereIsOne) {
    struct Case {
        std::optional<QString> password;
        QJsonObject body;
    };
    // No password and an empty password must look the same to the server: neither puts a password
    // key in the body.
    const Case cases[] = {{std::nullopt, {}}, {QString(), {}}, {"pw", {{"password", "pw"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.value_or("(none)").toStdString());
        await(api_->joinMeeting(open_, c.password));
        const auto request = lastRequest("POST", QStringLiteral("/meetings/%1/join").arg(open_));
        ASSERT_TRUE(request);
        // A blank body is read as an empty object here so that the key comparison does not stumble
        // over it. The check that follows still demands a real JSON object, so sending nothing at
        // all fails.
        EXPECT_EQ(request->body.trimmed().isEmpty() ? QJsonObject() : jsonBody(*request), c.body);
        EXPECT_EQ(QJsonDocument::fromJson(request->body).isObject(), true)
            << request->body.toStdString();
    }
}

TEST_F(MeetingApiTest, JoinOutcomes) {
    struct Case {
        const char* name;
        qint64 meeting;
        std::optional<QString> password;
        bool joined;
    };
    const qint64 ended =
        addMeeting(QStringLiteral("Done"), QString(), testserver::meeting_status::kEnded);
    // A refused join gives an empty optional and no exception, whatever the reason: missing or
    // wrong password, ended meeting or unknown id.
    const Case cases[] = {
        {"open meeting", open_, std::nullopt, true},
        {"locked without a password", locked_, std::nullopt, false},
        {"locked with a wrong password", locked_, QStringLiteral("nope"), false},
        {"locked with the password", locked_, QString::fromLatin1(kPassword), true},
        {"ended meeting", ended, std::nullopt, false},
        {"unknown meeting", 999999, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(api_->joinMeeting(c.meeting, c.password)).has_value(), c.joined);
    }
    // Bob was present from the start as host, and alice was added once by the join with the right
    // password. Her two refused attempts left no entry.
    EXPECT_EQ(server_.meetings().meeting(locked_)->presentIds(), (QList<qint64>{bob_, alice_}));
}

TEST_F(MeetingApiTest, JoinReplyCarriesAMediaTokenTheMediaServerAccepts) {
    const auto joined = await(api_->joinMeeting(open_, std::nullopt));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->livekitUrl, "ws://127.0.0.1:7880");
    EXPECT_EQ(joined->role, meeting_role::kSpeaker);
    EXPECT_EQ(joined->meeting.id, open_);
    EXPECT_EQ(joined->meeting.title, "Open");
    EXPECT_EQ(joined->meeting.hostId, bob_);
    EXPECT_EQ(joined->meeting.status, meeting_status::kInProgress);
    ASSERT_TRUE(joined->meeting.actualStartAt) << "the real start, for the elapsed time";
    // The fixture puts the real start 300 s in the past; the 5 s of tolerance cover the time the
    // test itself takes.
    EXPECT_NEAR(joined->meeting.actualStartAt->secsTo(QDateTime::currentDateTimeUtc()), 300, 5);

    // Verifying with the secret given to setMediaRoom() shows that the join token is signed with
    // the media settings.
    const auto claims = testserver::Jwt(QByteArray(kSfuSecret)).verify(joined->livekitToken);
    ASSERT_TRUE(claims) << "signed with the media server's secret";
    EXPECT_EQ(claims->value("iss").toString(), "devkey");
    EXPECT_EQ(claims->value("sub").toString(), QStringLiteral("u-%1").arg(alice_));
    EXPECT_EQ(claims->value("name").toString(), "Alice");
    const QJsonObject video = claims->value("video").toObject();
    // The room name and the subject are built from the meeting id and the user id, so for meeting
    // 7 the room would be "meeting-7".
    EXPECT_EQ(video.value("room").toString(), QStringLiteral("meeting-%1").arg(open_));
    EXPECT_TRUE(video.value("roomJoin").toBool());
    EXPECT_GT(claims->value("exp").toInteger(), QDateTime::currentSecsSinceEpoch());

    // Replacing the stored tokens is enough to change the user: the same api_ object now joins as
    // bob, whom the fixture made host.
    signInAs(bob_);
    const auto host = await(api_->joinMeeting(open_, std::nullopt));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->role, meeting_role::kHost);
}

TEST_F(MeetingApiTest, JoinReplyOfTheWrongShapeFails) {
    // Data that is present but unreadable throws, while code 0 without any data counts as not
    // joined and gives an empty optional.
    server_.script("POST", "/meetings/{id}/join",
                   Script::reply(0).withData(QJsonObject{{"meeting_id", "7"}}).withTimes(1));
    EXPECT_THROW(await(api_->joinMeeting(open_, std::nullopt)), JsonFormatError);
    server_.script("POST", "/meetings/{id}/join", Script::reply(0).withTimes(1));
    EXPECT_FALSE(await(api_->joinMeeting(open_, std::nullopt)));
}

// A refused list is not an empty one: the room keeps its members instead of wiping them.
TEST_F(MeetingApiTest, ParticipantsTellARefusalFromAnEmptyList) {
    // Alice has not joined yet, so the server refuses her, and the refusal comes back inside the
    // reply instead of as an exception.
    const ParticipantListReply outside = await(api_->listParticipants(open_));
    ASSERT_TRUE(outside.refused()) << "only members see the list";
    EXPECT_EQ(outside.refusal->code, codes::kNotInMeeting);

    ASSERT_TRUE(await(api_->joinMeeting(open_, std::nullopt)));
    const ParticipantListReply members = await(api_->listParticipants(open_));
    EXPECT_FALSE(members.refused());
    // The host comes first because the fixture added him before alice joined, and the checks by
    // index rely on that order.
    ASSERT_EQ(members.participants.size(), 2);
    EXPECT_EQ(members.participants[0].userId, bob_);
    EXPECT_EQ(members.participants[0].name, "Bob");
    EXPECT_EQ(members.participants[0].role, meeting_role::kHost);
    EXPECT_EQ(members.participants[1].userId, alice_);
    EXPECT_TRUE(members.participants[1].joinedAt);

    // Here the data is the array itself, unlike the meeting list, which wraps its array in an
    // object. An empty array is therefore a valid empty list, and an object is a format error.
    server_.script("GET", "/meetings/{id}/participants",
                   Script::reply(0).withData(QJsonArray{}).withTimes(1));
    const ParticipantListReply empty = await(api_->listParticipants(open_));
    EXPECT_FALSE(empty.refused());
    EXPECT_TRUE(empty.participants.isEmpty());

    server_.script("GET", "/meetings/{id}/participants",
                   Script::reply(0).withData(QJsonObject{}).withTimes(1));
    EXPECT_THROW(await(api_->listParticipants(open_)), ResponseFormatError);
    server_.script("GET", "/meetings/{id}/participants", Script::status(500).withTimes(1));
    EXPECT_THROW(await(api_->listParticipants(open_)), HttpRequestError);
}

TEST_F(MeetingApiTest, YesOrNoOperations) {
    // Alice is not the host and not in the meeting yet: the server refuses what needs either.
    EXPECT_FALSE(await(api_->leaveMeeting(open_)));
    EXPECT_FALSE(await(api_->forceEndMeeting(open_)));
    EXPECT_FALSE(await(api_->updateMeeting(open_, QStringLiteral("Renamed"))));
    // The next call shows that alice may invite from outside the meeting, so it is the id 999 that
    // is refused here and not her role.
    EXPECT_FALSE(await(api_->inviteUsers(open_, {999})));

    EXPECT_TRUE(await(api_->inviteUsers(open_, {carol_})));
    EXPECT_EQ(jsonBody(*lastRequest("POST", QStringLiteral("/meetings/%1/invite").arg(open_))),
              (QJsonObject{{"user_ids", QJsonArray{carol_}}}));
    ASSERT_TRUE(await(api_->joinMeeting(open_, std::nullopt)));
    EXPECT_TRUE(await(api_->leaveMeeting(open_)));
    // Looks at the server's own state, so the true result above is known to have taken effect.
    EXPECT_FALSE(server_.meetings().meeting(open_)->presentMember(alice_));

    // Renaming and ending were refused to alice above and succeed for bob, the host.
    signInAs(bob_);
    EXPECT_TRUE(await(api_->updateMeeting(open_, QStringLiteral("Renamed"))));
    EXPECT_EQ(jsonBody(*lastRequest("PUT", QStringLiteral("/meetings/%1").arg(open_))),
              (QJsonObject{{"title", "Renamed"}}));
    EXPECT_EQ(server_.meetings().meeting(open_)->title, "Renamed");
    EXPECT_TRUE(await(api_->forceEndMeeting(open_)));
    EXPECT_EQ(server_.meetings().meeting(open_)->status, testserver::meeting_status::kEnded);
    EXPECT_FALSE(await(api_->forceEndMeeting(open_))) << "already ended";

    // Only the code counts, whatever the data.
    server_.script("POST", "/meetings/{id}/leave",
                   Script::reply(0).withData(QJsonArray{1}).withTimes(1));
    EXPECT_TRUE(await(api_->leaveMeeting(open_)));
}

TEST_F(MeetingApiTest, SigninAndTheSigninList) {
    // Signing in needs presence in the meeting, so the same call is refused before the join and
    // accepted after it.
    EXPECT_EQ(apiErrorCode(api_->signin(open_)), codes::kNotInMeeting);
    ASSERT_TRUE(await(api_->joinMeeting(open_, std::nullopt)));
    EXPECT_EQ(apiErrorCode(api_->signin(open_)), std::nullopt);
    EXPECT_EQ(apiErrorCode(api_->signin(open_)), codes::kAlreadySignedIn);
    // Success without data is fine for signin(), which has nothing to return. Data of the wrong
    // shape still throws, as the array below shows.
    server_.script("POST", "/meetings/{id}/signin", Script::reply(0).withTimes(1));  // data null
    EXPECT_EQ(apiErrorCode(api_->signin(open_)), std::nullopt);
    server_.script("POST", "/meetings/{id}/signin",
                   Script::reply(0).withData(QJsonArray{}).withTimes(1));
    EXPECT_THROW(await(api_->signin(open_)), ResponseFormatError);

    try {
        await(api_->listSignins(open_));
        ADD_FAILURE() << "only the host reads the list";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), codes::kForbidden);
        // Unlike the invalid-parameter case of createMeeting(), this code lets the server's
        // wording through unchanged.
        EXPECT_EQ(e.message(), "only the host may do this") << "the server's own message";
    }
    signInAs(bob_);
    const QList<QJsonObject> signins = await(api_->listSignins(open_));
    // One entry remains: neither the refused second sign-in nor the scripted replies added
    // another.
    ASSERT_EQ(signins.size(), 1);
    EXPECT_EQ(signins[0].value("user_id").toInteger(), alice_);
    EXPECT_EQ(signins[0].value("user").toObject().value("name").toString(), "Alice");
    // A list must come with data, so code 0 without it throws here, in contrast to signin().
    server_.script("GET", "/meetings/{id}/signins", Script::reply(0).withTimes(1));
    EXPECT_EQ(apiErrorCode(api_->listSignins(open_)), 0);
}

TEST_F(MeetingApiTest, RecordingsStartStopAndTheActiveOne) {
    signInAs(bob_);
    // No recording in progress is an ordinary answer and gives an empty optional, not an
    // exception.
    EXPECT_FALSE(await(api_->getActiveRecording(open_)));
    const QJsonObject started = await(api_->startRecording(open_));
    EXPECT_EQ(jsonBody(*lastRequest("POST", "/recordings")), (QJsonObject{{"meeting_id", open_}}));
    const qint64 id = started.value("id").toInteger();
    // The id is needed to stop the recording later, so the test cannot usefully go on without a
    // real one.
    ASSERT_GT(id, 0);
    EXPECT_EQ(apiErrorCode(api_->startRecording(open_)), codes::kRecordingActive);

    const auto active = await(api_->getActiveRecording(open_));
    ASSERT_TRUE(active) << "a member who joins now can see the recording";
    EXPECT_EQ(active->value("id").toInteger(), id);
    const auto request = lastRequest("GET", "/recordings/active");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query.queryItemValue("meeting_id"), QString::number(open_));

    EXPECT_EQ(await(api_->stopRecording(id)).value("status").toInt(), 2);
    EXPECT_FALSE(await(api_->getActiveRecording(open_)));
    // Stopping is not repeatable: the second stop of the same id is refused.
    EXPECT_EQ(apiErrorCode(api_->stopRecording(id)), codes::kInvalidParams);

    // The two calls treat a bad answer differently. startRecording() throws when the data is
    // absent, while getActiveRecording() turns even a refusal into no value.
    server_.script("POST", "/recordings", Script::reply(0).withTimes(1));
    EXPECT_EQ(apiErrorCode(api_->startRecording(open_)), 0);
    server_.script("GET", "/recordings/active", Script::reply(50001).withTimes(1));
    EXPECT_FALSE(await(api_->getActiveRecording(open_)));
    signInAs(alice_);
    EXPECT_EQ(apiErrorCode(api_->startRecording(open_)), codes::kForbidden);
}

TEST_F(MeetingApiTest, HlsAddress) {
    const auto url = await(api_->getHLSUrl(open_));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->endsWith(QStringLiteral("/live/%1/index.m3u8").arg(open_)))
        << url->toStdString();
    struct Case {
        const char* name;
        Script script;
        std::optional<QString> url;
    };
    // A missing key, a null and a refusal all give no value, but an empty string is kept as an
    // empty string, so callers can meet an address that is present and empty.
    const Case cases[] = {
        {"no address", Script::reply(0).withData(QJsonObject{}), std::nullopt},
        {"null address", Script::reply(0).withData(QJsonObject{{"hls_url", QJsonValue()}}),
         std::nullopt},
        {"empty address", Script::reply(0).withData(QJsonObject{{"hls_url", ""}}), QString("")},
        {"refused", Script::reply(60006), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These scripts have no limit on their number of replies, so the earlier one is cleared
        // before the next case sets its own.
        server_.clearScripts();
        server_.script("GET", "/meetings/{id}/hls-url", c.script);
        EXPECT_EQ(await(api_->getHLSUrl(open_)), c.url);
    }
    server_.clearScripts();
    server_.script("GET", "/meetings/{id}/hls-url",
                   Script::reply(0).withData(QJsonObject{{"hls_url", 5}}));
    // A number in place of the address is an error and is not treated like a missing one.
    EXPECT_THROW(await(api_->getHLSUrl(open_)), JsonFormatError);
}

}  // namespace
}  // namespace app::testing
