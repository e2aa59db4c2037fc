/*
 * Drives the shared HTTP client against a local test server to pin down file transfer and the
 * error kind that each sort of failure ends with. Most tests start from the fixture's signed-in or
 * anonymous client, script a reply on the server, run the request to its end with await and then
 * check both the caught error and what the server counted. Two tests build a client of their own,
 * for a short timeout and for a dead port. The client-lifetime test instead starts a coroutine
 * without waiting, so that it can destroy the client in the middle of a request.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "core/network/api_response.h"
#include "core/network/http_cancel_token.h"
#include "core/network/http_interceptor.h"
#include "tests/integration/app_network/network_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using namespace std::chrono_literals;

class HttpTransferTest : public NetworkFixture {
protected:
    // The file is closed and flushed when f goes out of scope, so the bytes are on disk by the
    // time the caller gets the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Options are taken by value, so a caller can pass the same set twice. A success records a
    // test failure before returning unknown, which keeps a test that expects unknown from passing
    // by mistake.
    HttpErrorKind failureKind(HttpClient& client, HttpRequestOptions options) {
        try {
            await(client.fetch(std::move(options)));
        } catch (const HttpRequestError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "the request succeeded";
        return HttpErrorKind::unknown;
    }

    QTemporaryDir dir_;
};

TEST_F(HttpTransferTest, UploadsAFileAsMultipartAndDownloadsItBack) {
    signIn();
    QByteArray bytes(300 * 1024, '\0');
    // The pattern repeats every 251 bytes (0, 31, 62 and so on, with index 9 giving 279 % 251 =
    // 28). That period does not divide 1024, so a block that is lost, doubled or swapped changes
    // the content and not only the size.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
    const QString source = writeFile(QStringLiteral("source.png"), bytes);
    qint64 lastSent = 0;

    MultipartForm form;
    form.addFile(QStringLiteral("file"), source, QStringLiteral("截图_0703_140509.png"));
    const HttpResponse uploaded = await(dio_->upload(
        QStringLiteral("/files/upload"), form, [&](qint64 sent, qint64) { lastSent = sent; }));
    const auto envelope = ApiResponse<QJsonObject>::fromJson(uploaded.data.toObject());
    ASSERT_EQ(envelope.code(), 0) << envelope.message().toStdString();
    EXPECT_EQ(envelope.data()->value("file_name").toString(),
              QStringLiteral("截图_0703_140509.png"));
    EXPECT_EQ(envelope.data()->value("file_size").toInt(), bytes.size());
    // At least, not exactly: the multipart body carries boundaries and part headers besides the
    // file's bytes. The download below has no such wrapping and is compared exactly.
    EXPECT_GE(lastSent, bytes.size());

    const QString target = dir_.filePath(QStringLiteral("copy.png"));
    qint64 lastReceived = 0;
    // The server's file_url is a path, so the base URL has to be put in front of it.
    await(dio_->download(server_.baseUrl() + envelope.data()->value("file_url").toString(), target,
                         [&](qint64 received, qint64) { lastReceived = received; }));
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_EQ(lastReceived, bytes.size());
}

TEST_F(HttpTransferTest, AFailedDownloadLeavesTheTargetUntouched) {
    const QString target = writeFile(QStringLiteral("keep.bin"), "previous");
    try {
        await(dio_->download(server_.baseUrl() + "/uploads/999/missing.bin", target));
        // A recorded failure is not an exception, so the handler below does not swallow it.
        ADD_FAILURE() << "expected a 404";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "previous");
}

TEST_F(HttpTransferTest, AnUnopenableUploadFileFailsBeforeSending) {
    signIn();
    MultipartForm form;
    // The path is never created. Adding it to the form raises nothing; the failure comes when the
    // request is fetched.
    form.addFile(QStringLiteral("file"), dir_.filePath(QStringLiteral("absent.png")));
    HttpRequestOptions options;
    options.method = "POST";
    options.path = QStringLiteral("/files/upload");
    options.multipart = form;
    EXPECT_EQ(failureKind(*dio_, options), HttpErrorKind::unknown);
    EXPECT_EQ(server_.requestCount("POST", "/files/upload"), 0);
}

TEST_F(HttpTransferTest, AStalledReplyFailsWithAReceiveTimeout) {
    auto settings = HttpClient::Settings::shared(config_->apiBaseUrl());
    // 100 ms against a reply held for 1500 ms leaves a wide margin on slow machines.
    settings.receiveTimeout = 100ms;
    HttpClient client(settings);
    server_.script("GET", "/slow", testserver::Script::delay(1500));
    HttpRequestOptions options;
    options.path = QStringLiteral("/slow");
    EXPECT_EQ(failureKind(client, options), HttpErrorKind::receiveTimeout);
}

TEST_F(HttpTransferTest, CancellingARequestFailsItAsCancelled) {
    server_.script("GET", "/slow", testserver::Script::delay(1500));
    auto token = std::make_shared<HttpCancelToken>();
    // The timer fires from the event loop that await runs, so it must be started before the
    // request. With the token as context object, it would not fire on a token already destroyed.
    QTimer::singleShot(50, token.get(), &HttpCancelToken::cancel);
    HttpRequestOptions options;
    options.path = QStringLiteral("/slow");
    options.cancelToken = token;
    EXPECT_EQ(failureKind(*dio_, options), HttpErrorKind::cancel);
    // A cancelled token fails later requests at once.
    EXPECT_EQ(failureKind(*dio_, options), HttpErrorKind::cancel);
}

// A request still in flight when its client goes ends as cancelled, from the event loop and not
// inside the client's destructor, and nothing of the client runs for it afterwards: no interceptor
// and, for a reply that asked for a refresh meanwhile, no resend with the refreshed token.
TEST_F(HttpTransferTest, ARequestInFlightWhenItsClientGoesEndsAsCancelled) {
    struct Case {
        const char* name;
        bool expiredAccess;
    };
    for (const Case c : {Case{"waiting for the reply", false}, Case{"waiting for a refresh", true}}) {
        SCOPED_TRACE(c.name);
        // The server outlives each round, so old scripts and counts must go or the waits for
        // exactly one request would count the round before.
        server_.clearScripts();
        server_.clearRequests();
        if (c.expiredAccess) {
            signInWithExpiredAccess();
            server_.script("POST", "/auth/refresh", testserver::Script::delay(400));
        } else {
            signIn();
            // Longer than the 2000 ms allowed for the cancellation below, so a normal reply cannot
            // be what ends the request.
            server_.script("GET", "/auth/profile", testserver::Script::delay(3000));
        }
        // The round before has reset the client, and a new one also starts without that round's
        // interceptor.
        dio_ = createDio(*config_, *tokens_, *refresher_);
        struct Counting : HttpInterceptor {
            int errors = 0;
            QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError) override {
                ++errors;
                co_return std::nullopt;
            }
        };
        auto counting = std::make_shared<Counting>();
        dio_->addInterceptor(counting);

        std::optional<HttpErrorKind> kind;
        // Both arguments are references held by the suspended coroutine, so kind must outlive the
        // request. The options live in the coroutine's own frame.
        auto run = [](HttpClient& client, std::optional<HttpErrorKind>& out) -> QCoro::Task<void> {
            HttpRequestOptions options;
            options.path = QStringLiteral("/auth/profile");
            try {
                co_await client.fetch(std::move(options));
                // Marks a request that succeeded, which the check for cancel then rejects.
                out = HttpErrorKind::unknown;
            } catch (const HttpRequestError& error) {
                out = error.kind();
            }
        };
        // The task is dropped on purpose: a QCoro task starts at once and runs on by itself after
        // its first suspension.
        run(*dio_, kind);
        const QString waitedOn = c.expiredAccess ? QStringLiteral("/auth/refresh")
                                                 : QStringLiteral("/auth/profile");
        // Only once the server has the request is it truly in flight. In the refresh case this
        // also means the first profile request has already been refused.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            return server_.requestCount(c.expiredAccess ? "POST" : "GET", waitedOn) == 1;
        }));
        dio_.reset();
        // No event loop turn lies between the reset and this check, so a value here could only
        // have been set during destruction.
        EXPECT_FALSE(kind.has_value()) << "it ended inside the client's destructor";
        EXPECT_TRUE(testing_support::waitUntil([&] { return kind.has_value(); }, 2000ms));
        EXPECT_EQ(kind, HttpErrorKind::cancel);
        // The test shares ownership of the interceptor, so the count can still be read after the
        // client is gone.
        EXPECT_EQ(counting->errors, 0);
        QTest::qWait(600);  // past the refresh
        // One is the original request. In the refresh case a second would be the resend after the
        // 400 ms refresh, which the 600 ms wait leaves time for.
        EXPECT_EQ(server_.requestCount("GET", "/auth/profile"), 1) << "sent again";
    }
}

TEST_F(HttpTransferTest, ARefusedConnectionIsAConnectionError) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The system picked a free port; it has to be read before close, after which nothing listens
    // there.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    HttpClient client(
        HttpClient::Settings::shared(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedPort)));
    HttpRequestOptions options;
    options.path = QStringLiteral("/auth/profile");
    EXPECT_EQ(failureKind(client, options), HttpErrorKind::connectionError);
}

}  // namespace
}  // namespace app::testing
