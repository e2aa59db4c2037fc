/*
 * Drives the HTTP client against in-process test servers to pin down when the access token is
 * attached, when it is refreshed and when the stored session ends. A refusal by the configured
 * server leads to a refresh if a refresh token is stored: success brings one resend, a refused
 * refresh clears the tokens and emits sessionEnded, and an outage leaves the session alone. Tests
 * prepare tokens, scripted replies and signal spies first, then send, then compare the server's
 * request log with the token store. The log adds up over a whole test, so the counts include first
 * attempts and resends.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/network/api_response.h"
#include "core/network/token_interceptor.h"
#include "tests/integration/app_network/network_fixture.h"
#include "tests/server/api_codes.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

class HttpTokenFlowTest : public NetworkFixture {
protected:
    // Searches from the newest request back, so after a resend it gives the header of the resend.
    // An empty result means that the request had no such header; a route never asked for is
    // reported as a failure as well.
    QByteArray lastAuthorization(const QString& routePath) const {
        const auto& requests = server_.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->routePath == routePath) return it->header("Authorization");
        }
        ADD_FAILURE() << "no request to " << routePath.toStdString();
        return {};
    }
    // Counts requests that reached the server, so several callers sharing one refresh count as
    // one.
    int refreshCount() const { return server_.requestCount("POST", "/auth/refresh"); }
};

struct BearerCase {
    const char* label;
    QByteArray method;
    QString path;
    bool carriesToken;
};

class BearerByPath : public HttpTokenFlowTest, public ::testing::WithParamInterface<BearerCase> {};

// Sends the same request options to each route while a token is stored, so the path is what
// decides about the header. Login and refresh present their own credentials and must go out
// without it.
TEST_P(BearerByPath, SignInAndRefreshGoOutWithoutTheToken) {
    const auto pair = signIn();
    HttpRequestOptions options;
    options.method = GetParam().method;
    options.path = GetParam().path;
    // One body serves all four routes: it has the fields of a login as well as that of a refresh,
    // with values the server does not know.
    options.json =
        QJsonObject{{"username", "nobody"}, {"password", "x"}, {"refresh_token", "unknown"}};
    try {
        await(dio_->fetch(options));
    } catch (const HttpRequestError&) {
        // Only the header matters here.
    }
    // An absent header reads as an empty array, so one comparison covers both outcomes.
    const QByteArray expected =
        GetParam().carriesToken ? "Bearer " + pair.accessToken.toUtf8() : QByteArray();
    EXPECT_EQ(lastAuthorization(GetParam().path), expected);
}

// The label becomes part of the test's name, for which GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Paths, BearerByPath,
                         ::testing::Values(BearerCase{"profile", "GET", "/auth/profile", true},
                                           BearerCase{"language", "PUT", "/auth/language", true},
                                           BearerCase{"login", "POST", "/auth/login", false},
                                           BearerCase{"refresh", "POST", "/auth/refresh", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Asks a second server first and then the configured one. Without the second half, a client that
// never attached the token would pass.
TEST_F(HttpTokenFlowTest, TheTokenNeverGoesToAnotherServer) {
    const auto pair = signIn();
    testserver::TestServer other;
    ASSERT_TRUE(other.listen());
    other.script("GET", "/uploads/*", testserver::Script::reply(0));

    HttpRequestOptions elsewhere;
    elsewhere.path = other.baseUrl() + "/uploads/1/a.png";
    await(dio_->fetch(elsewhere));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(other.requests().last().header("Authorization").isEmpty());

    HttpRequestOptions sameServer;
    // Given through apiUrl() instead of as a bare route, so that the server addressed has to
    // decide about the token and not the form of the path.
    sameServer.path = server_.apiUrl("/auth/profile");
    await(dio_->fetch(sameServer));
    EXPECT_EQ(lastAuthorization("/auth/profile"), "Bearer " + pair.accessToken.toUtf8());
}

struct ForeignRefusalCase {
    const char* label;
    testserver::Script reply;
};

class ForeignRefusal : public HttpTokenFlowTest,
                       public ::testing::WithParamInterface<ForeignRefusalCase> {};

// Another host's 401 or 20002 says nothing about this session: no refresh, no resend carrying the
// token, nothing cleared.
TEST_P(ForeignRefusal, AnotherHostsRefusalNeitherGetsTheTokenNorEndsTheSession) {
    const auto pair = signIn();
    testserver::TestServer other;
    ASSERT_TRUE(other.listen());
    other.script("GET", "/uploads/*", GetParam().reply);
    // A spy records only what is emitted after its construction, so it has to exist before the
    // request is sent.
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);

    HttpRequestOptions elsewhere;
    elsewhere.path = other.baseUrl() + "/uploads/1/a.png";
    try {
        await(dio_->fetch(elsewhere));
    } catch (const HttpRequestError&) {
        // The 401 reaches the caller; only what was sent matters here.
    }
    // Stops here if nothing arrived, since the loop below would pass on an empty list.
    ASSERT_GE(other.requests().size(), 1);
    for (const auto& request : other.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty());
    // A refresh followed by a resend would show up as a second request to this server.
    EXPECT_EQ(other.requests().size(), 1);
    EXPECT_EQ(refreshCount(), 0);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(tokens_->accessToken(), pair.accessToken);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ForeignRefusal,
    ::testing::Values(ForeignRefusalCase{"http401", testserver::Script::status(401)},
                      ForeignRefusalCase{"tokenExpiredCode",
                                         testserver::Script::reply(testserver::api_codes::kTokenInvalid)}),
    [](const auto& info) { return std::string(info.param.label); });

// Takes away the server address while the tokens stay stored. Neither the header nor a refresh may
// then go out, and the failed refresh must not be taken for a refusal that ends the session.
TEST_F(HttpTokenFlowTest, WithoutAConfiguredServerTheTokenGoesNowhere) {
    signIn();
    await(prefs_->remove(QLatin1String(ServerConfig::kHostKey)));
    // Called directly, without the client, so that the header can be examined on the options
    // without sending anything.
    TokenInterceptor interceptor(*dio_, *tokens_, *refresher_, *config_);
    HttpRequestOptions options;
    options.path = "/auth/profile";
    options.baseUrl = config_->apiBaseUrl();
    await(interceptor.onRequest(options));
    EXPECT_TRUE(options.header("Authorization").isEmpty());
    EXPECT_FALSE(await(refresher_->refreshAccessToken()));
    EXPECT_TRUE(tokens_->isLoggedIn());
}

// No sign-in comes first, so the store is empty and the request has to go out without even an
// empty "Bearer" header.
TEST_F(HttpTokenFlowTest, WithoutAStoredTokenRequestsGoOutBare) {
    server_.script("GET", "/configs/public", testserver::Script::reply(0));
    await(getRequest(*dio_, "/configs/public"));
    EXPECT_TRUE(lastAuthorization("/configs/public").isEmpty());
}

TEST_F(HttpTokenFlowTest, ExpiredTokenRefreshesOnceWhileConcurrentRequestsShareIt) {
    const auto expired = signInWithExpiredAccess();
    // Keep the refresh in flight long enough for all three to join it.
    server_.script("POST", "/auth/refresh", testserver::Script::delay(150));

    // QCoro tasks start running when they are called, so all three requests are under way before
    // the first is awaited.
    auto first = getRequest(*dio_, "/auth/profile");
    auto second = getRequest(*dio_, "/auth/profile");
    auto third = getRequest(*dio_, "/auth/profile");
    // Tasks can only be moved, hence the pointers; each is moved out once to be awaited.
    for (auto* task : {&first, &second, &third}) {
        const auto reply = await(std::move(*task));
        EXPECT_EQ(reply.code(), 0) << reply.message().toStdString();
    }

    // The first refusal starts the refresh and the others wait for its result. A second refresh
    // call would present a refresh token that the first has already replaced.
    EXPECT_EQ(refreshCount(), 1);
    // Three first attempts and three resends.
    EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 6);
    // The refresh replaces both tokens, and the newest resend must carry the access token that is
    // now stored.
    EXPECT_NE(tokens_->accessToken(), expired.accessToken);
    EXPECT_NE(tokens_->refreshToken(), expired.refreshToken);
    EXPECT_EQ(lastAuthorization("/auth/profile"), "Bearer " + tokens_->accessToken()->toUtf8());
}

// Uses a refresher of its own so that it can be destroyed mid-flight while the token store and the
// server live on.
TEST_F(HttpTokenFlowTest, ARefresherDisposedMidFlightTouchesNothingAfterwards) {
    const auto expired = signInWithExpiredAccess();
    server_.script("POST", "/auth/refresh", testserver::Script::delay(150));

    auto refresher = std::make_unique<TokenRefresher>(*tokens_, *config_);
    auto running = refresher->refreshAccessToken();
    // Makes sure that the request is on its way; destroyed any earlier, the refresher would have
    // no late reply to ignore.
    ASSERT_TRUE(waitUntil([&] { return refreshCount() == 1; }, std::chrono::milliseconds(2000)));
    // The wait that follows is expected to time out. Its 400 ms outlast the 150 ms delay of the
    // reply, so a late write would be seen.
    refresher.reset();
    // The delayed reply arrives meanwhile: the flight must end without storing what it got.
    EXPECT_FALSE(waitUntil([&] { return tokens_->accessToken() != expired.accessToken; },
                           std::chrono::milliseconds(400)));
    EXPECT_EQ(tokens_->refreshToken(), expired.refreshToken);
}

TEST_F(HttpTokenFlowTest, AResendThatFailsAgainReachesTheCallerWithoutASecondRefresh) {
    signIn();
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);
    // Two refusals cover the first attempt and the resend, although the token is valid and the
    // refresh between them succeeds.
    server_.script("GET", "/auth/profile",
                   testserver::Script::reply(testserver::api_codes::kTokenInvalid).withTimes(2));

    const auto reply = await(getRequest(*dio_, "/auth/profile"));
    EXPECT_EQ(reply.code(), testserver::api_codes::kTokenInvalid);
    // One refresh and two requests show that the resend is not itself retried. The session stays,
    // because the refresh was granted and only this route keeps refusing.
    EXPECT_EQ(refreshCount(), 1);
    EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 2);
    EXPECT_TRUE(tokens_->isLoggedIn());
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(HttpTokenFlowTest, ARefusedRefreshAfterCode20002EndsTheSessionAndAsksForSignIn) {
    // Planted so that the test can see the stored profile being cleared together with the tokens.
    await(prefs_->setString("user_info", "{}"));
    signInWithExpiredAccess();
    server_.script("POST", "/auth/refresh",
                   testserver::Script::reply(testserver::api_codes::kRefreshTokenInvalid));
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);
    QSignalSpy signIn(dio_.get(), &HttpClient::signInRequired);

    const auto reply = await(getRequest(*dio_, "/auth/profile"));
    // The refusal comes as a code inside an ordinary reply, so the caller receives that reply and
    // no exception.
    EXPECT_EQ(reply.code(), testserver::api_codes::kTokenInvalid);
    EXPECT_FALSE(tokens_->accessToken().has_value());
    EXPECT_FALSE(tokens_->refreshToken().has_value());
    // Looks into the vault as well: a token cleared only in memory would come back at the next
    // load.
    EXPECT_FALSE(await(vault_->read("access_token")).has_value());
    EXPECT_FALSE(prefs_->contains("user_info"));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(signIn.count(), 1);
    // With the refresh refused there is no new token to resend with.
    EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 1);
}

TEST_F(HttpTokenFlowTest, WithoutARefreshToken20002EndsTheSessionWithoutCallingRefresh) {
    // A negative lifetime makes the server issue tokens that have already expired, here by a
    // minute.
    server_.setAccessTokenLifetime(-60);
    const auto pair = server_.issueTokens(userId_);
    // The empty QString stands for a session without a refresh token. With nothing to present, the
    // client must end the session by itself and leave the refresh route alone.
    await(tokens_->saveTokens(pair.accessToken, QString()));
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);

    const auto reply = await(getRequest(*dio_, "/auth/profile"));
    EXPECT_EQ(reply.code(), testserver::api_codes::kTokenInvalid);
    EXPECT_EQ(refreshCount(), 0);
    EXPECT_FALSE(tokens_->isLoggedIn());
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(HttpTokenFlowTest, Http401RefreshesAndResendsOnce) {
    signInWithExpiredAccess();
    // From here the server turns down a bad token with HTTP status 401 and no longer with a code
    // in a successful reply; the client has to treat both as a reason to refresh.
    server_.setUnauthorizedHttpStatus(401);

    const auto reply = await(getRequest(*dio_, "/auth/profile"));
    EXPECT_EQ(reply.code(), 0);
    EXPECT_EQ(refreshCount(), 1);
    EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 2);
}

// Differs from a refusal by code in one point: the tokens go and sessionEnded is emitted, but
// signInRequired is not. The caller gets an exception instead of a reply.
TEST_F(HttpTokenFlowTest, Http401WithARefusedRefreshClearsTheTokensButStaysOnScreen) {
    signInWithExpiredAccess();
    server_.setUnauthorizedHttpStatus(401);
    server_.script("POST", "/auth/refresh",
                   testserver::Script::reply(testserver::api_codes::kRefreshTokenInvalid));
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);
    QSignalSpy signIn(dio_.get(), &HttpClient::signInRequired);

    try {
        await(getRequest(*dio_, "/auth/profile"));
        ADD_FAILURE() << "the 401 must reach the caller";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
        EXPECT_EQ(error.statusCode(), 401);
        ASSERT_TRUE(error.response().has_value());
        // The body of the 401 stays readable through the error, so a caller can still find the
        // server's own code in it.
        EXPECT_EQ(error.response()->envelopeCode(), testserver::api_codes::kTokenInvalid);
    }
    EXPECT_FALSE(tokens_->isLoggedIn());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(signIn.count(), 0);
}

TEST_F(HttpTokenFlowTest, ASecond401AfterTheResendReachesTheCaller) {
    signIn();
    // As with the refusal by code, two refusals cover the attempt and its resend. The second one
    // surfaces as an exception, while the session is kept because the refresh succeeded.
    server_.script("GET", "/auth/profile", testserver::Script::status(401).withTimes(2));

    EXPECT_THROW(await(getRequest(*dio_, "/auth/profile")), HttpRequestError);
    EXPECT_EQ(refreshCount(), 1);
    EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 2);
    EXPECT_TRUE(tokens_->isLoggedIn());
}

// The scripted reply brings an access token only. Storing an empty refresh token in its place
// would leave the session unable to refresh again.
TEST_F(HttpTokenFlowTest, RefreshKeepsTheStoredRefreshTokenWhenTheReplyHasNone) {
    const auto pair = signIn();
    server_.script(
        "POST", "/auth/refresh",
        testserver::Script::reply(0).withData(QJsonObject{{"access_token", "new.access.token"}}));
    EXPECT_TRUE(await(refresher_->refreshAccessToken()));
    EXPECT_EQ(tokens_->accessToken(), "new.access.token");
    EXPECT_EQ(tokens_->refreshToken(), pair.refreshToken);
}

// A refresh counts as successful only if it yields a non-empty string as access token. An empty
// string, a number, an array in place of the object, a body that is not JSON and a 500 each return
// false and leave the stored token as it was.
TEST_F(HttpTokenFlowTest, RefreshRejectsReplyShapesThatCarryNoUsableToken) {
    const auto pair = signIn();
    const QList<testserver::Script> replies{
        testserver::Script::reply(0).withData(QJsonObject{{"access_token", ""}}),
        testserver::Script::reply(0).withData(QJsonObject{{"access_token", 5}}),
        testserver::Script::reply(0).withData(QJsonArray{}),
        testserver::Script::reply(0).withRawBody("not json"),
        testserver::Script::status(500),
    };
    for (const auto& reply : replies) {
        // Removes what is left of the previous script, so each round meets its own reply only.
        server_.clearScripts();
        server_.script("POST", "/auth/refresh", testserver::Script(reply).withTimes(1));
        EXPECT_FALSE(await(refresher_->refreshAccessToken()));
        EXPECT_EQ(tokens_->accessToken(), pair.accessToken);
    }
}

TEST_F(HttpTokenFlowTest, HelpersPassTransportFailuresAndMalformedBodiesOn) {
    signIn();
    server_.script("GET", "/conversations", testserver::Script::status(503).withMessage("busy"));
    try {
        await(getRequest(*dio_, "/conversations"));
        ADD_FAILURE() << "expected an HttpRequestError";
    } catch (const HttpRequestError& error) {
        // The helper passes the error on with the server's body, so the message "busy" is still
        // there for the caller.
        EXPECT_EQ(error.statusCode(), 503);
        EXPECT_EQ(error.response()->data.toObject().value("message").toString(), "busy");
    }

    // The body is valid JSON with code 0 but has no other envelope field. It is reported as a
    // format error and not accepted as a success.
    server_.script("GET", "/contacts/users",
                   testserver::Script::reply(0).withRawBody(R"({"code":0})"));
    EXPECT_THROW(await(getRequest(*dio_, "/contacts/users")), ResponseFormatError);
}

TEST_F(HttpTokenFlowTest, HelpersSendQueryAndBodies) {
    signIn();
    server_.script("*", "/echo", testserver::Script::reply(0));
    // An unescaped & would cut the value short and start another parameter, so reading back
    // "a+b&c" in one piece shows that the helper encodes it. The number 2 travels as text.
    await(getRequest(*dio_, "/echo", {}, QVariantMap{{"q", "a+b&c"}, {"page", 2}}));
    // A reference into the request list, so it is read before the next request is sent.
    const auto& get = server_.requests().last();
    EXPECT_EQ(get.query.queryItemValue("q", QUrl::FullyDecoded), "a+b&c");
    EXPECT_EQ(get.query.queryItemValue("page"), "2");

    await(putRequest(*dio_, "/echo", QJsonObject{{"name", "x"}}));
    EXPECT_EQ(server_.requests().last().method, "PUT");
    EXPECT_EQ(server_.requests().last().jsonObject(), (QJsonObject{{"name", "x"}}));

    await(deleteRequest(*dio_, "/echo"));
    EXPECT_EQ(server_.requests().last().method, "DELETE");
    EXPECT_TRUE(server_.requests().last().body.isEmpty());
}

// What happens to the stored session while a refresh of the earlier one is on its way.
enum class SessionChange { signedOut, otherUserSignedIn };

// Runs each test once for a sign-out and once for a change of user. Both leave the pending refresh
// with a reply that belongs to a session no longer stored.
class SessionChangeDuringRefresh : public HttpTokenFlowTest,
                                   public ::testing::WithParamInterface<SessionChange> {
protected:
    // Ends alice's session while |pending| waits for the delayed refresh, the way the parameter
    // says; returns the tokens stored afterwards (none after a sign-out).
    std::optional<testserver::TokenPair> changeSession() {
        // The change counts as mid-flight only once the server holds the refresh request; the 200
        // ms delay set by the tests then leaves time to make it before the reply.
        waitUntil([&] { return refreshCount() == 1; }, std::chrono::milliseconds(2000));
        if (GetParam() == SessionChange::signedOut) {
            await(tokens_->clear());
            return std::nullopt;
        }
        // Taken from the server object directly, so the new session adds no login to the request
        // log.
        const auto bob = server_.issueTokens(server_.addUser("bob", "Bob", "pw"));
        await(tokens_->saveTokens(bob.accessToken, bob.refreshToken));
        return bob;
    }
    // Compares memory and vault, since a late reply might overwrite either. Without a pair, all
    // the values must be absent.
    void expectStored(const std::optional<testserver::TokenPair>& now) {
        EXPECT_EQ(tokens_->accessToken(), now ? std::optional(now->accessToken) : std::nullopt);
        EXPECT_EQ(tokens_->refreshToken(), now ? std::optional(now->refreshToken) : std::nullopt);
        EXPECT_EQ(await(vault_->read("access_token")),
                  now ? std::optional(now->accessToken) : std::nullopt);
    }
};

TEST_P(SessionChangeDuringRefresh, TheLateReplyStoresNothing) {
    signIn();
    server_.script("POST", "/auth/refresh", testserver::Script::delay(200));
    // Already running when the session changes; awaiting it comes only afterwards.
    auto running = refresher_->refreshAccessToken();
    const auto now = changeSession();

    // The server grants this refresh, yet the result is false because the tokens it was started
    // for are no longer the stored ones.
    EXPECT_FALSE(await(std::move(running)));
    expectStored(now);
}

TEST_P(SessionChangeDuringRefresh, TheEarlierSessionsRequestIsNotResentAndEndsNothing) {
    signInWithExpiredAccess();
    server_.script("POST", "/auth/refresh", testserver::Script::delay(200));
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);
    auto request = getRequest(*dio_, "/auth/profile");
    const auto now = changeSession();

    const auto reply = await(std::move(request));
    // The caller gets the original refusal. A resend would have carried another user's token, or
    // none, for a request made in the earlier session.
    EXPECT_EQ(reply.code(), testserver::api_codes::kTokenInvalid);
    EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 1);
    // sessionEnded would sign out the user who has just come in, so the outcome of the old refresh
    // must not raise it.
    EXPECT_EQ(ended.count(), 0);
    expectStored(now);
}

INSTANTIATE_TEST_SUITE_P(Changes, SessionChangeDuringRefresh,
                         ::testing::Values(SessionChange::signedOut,
                                           SessionChange::otherUserSignedIn),
                         [](const auto& info) {
                             // Turns the enum value into a readable test name; the parameter has
                             // no label of its own.
                             return info.param == SessionChange::signedOut ? "signedOut"
                                                                           : "otherUserSignedIn";
                         });

struct RefreshFailureCase {
    const char* label;
    testserver::Script reply;
    // Only the server's own refusal ends the session.
    bool endsSession;
};

class RefreshFailure : public HttpTokenFlowTest,
                       public ::testing::WithParamInterface<RefreshFailureCase> {};

// Plays the same refresh failure against both ways of turning down a token, a code in a 200 reply
// and HTTP 401. After an outage the tokens must be unchanged, so that the same session works once
// the server answers again.
TEST_P(RefreshFailure, APassingOutageKeepsTheSessionAndTheNextTrySucceeds) {
    const auto expired = signInWithExpiredAccess();
    QSignalSpy ended(dio_.get(), &HttpClient::sessionEnded);
    QSignalSpy signIn(dio_.get(), &HttpClient::signInRequired);
    for (const int status : {200, 401}) {
        SCOPED_TRACE(status);
        server_.setUnauthorizedHttpStatus(status);
        server_.clearScripts();
        server_.script("POST", "/auth/refresh", GetParam().reply);
        // Set in either branch: by the code of a reply or by the status of an exception. It stays
        // false when the caller is told of something other than a refusal.
        bool refused = false;
        try {
            const auto reply = await(getRequest(*dio_, "/auth/profile"));
            refused = reply.code() == testserver::api_codes::kTokenInvalid;
        } catch (const HttpRequestError& error) {
            refused = error.statusCode() == 401;
        }
        EXPECT_EQ(tokens_->isLoggedIn(), !GetParam().endsSession);
        // The spy counts over both rounds, so for an outage it must still be at zero after the
        // second.
        EXPECT_EQ(ended.count(), GetParam().endsSession ? 1 : 0);
        // A refusal reaches the caller as such; an outage as a failure to connect.
        EXPECT_EQ(refused, GetParam().endsSession);
        // A refusal has cleared the tokens, which leaves the second round nothing to refresh;
        // these cases end after the round with status 200.
        if (GetParam().endsSession) return;
        EXPECT_EQ(tokens_->accessToken(), expired.accessToken);
    }
    EXPECT_EQ(signIn.count(), 0);

    // Ends the outage. The access token has still expired, so success here means that the kept
    // refresh token was used.
    server_.clearScripts();
    const auto reply = await(getRequest(*dio_, "/auth/profile"));
    EXPECT_EQ(reply.code(), 0);
    EXPECT_NE(tokens_->accessToken(), expired.accessToken);
}

// The HTTP status weighs more than the code inside: "rateLimited" and "refusalCode" reply with the
// same code, but with status 429 the session is kept and without it the session ends. Status 401
// ends it as well, while 408, 502, 503, a dropped connection and a reply that is too late do not.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefreshFailure,
    ::testing::Values(
        RefreshFailureCase{"timeout", testserver::Script::delay(3000), false},
        RefreshFailureCase{"gatewayPage",
                           testserver::Script::status(502).withRawBody(
                               "<html><body><h1>502 Bad Gateway</h1></body></html>"),
                           false},
        RefreshFailureCase{"serverError", testserver::Script::status(503), false},
        RefreshFailureCase{"connectionReset", testserver::Script::dropConnection(), false},
        // Too many requests, or the server gave up waiting: the server's envelope says so, but
        // the request may be tried again, so the session stays.
        RefreshFailureCase{"rateLimited",
                           testserver::Script::reply(testserver::api_codes::kRefreshTokenInvalid)
                               .withHttpStatus(429),
                           false},
        RefreshFailureCase{"requestTimeout", testserver::Script::status(408), false},
        RefreshFailureCase{"refusalCode",
                           testserver::Script::reply(testserver::api_codes::kRefreshTokenInvalid),
                           true},
        RefreshFailureCase{"http401", testserver::Script::status(401), true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace app::testing
