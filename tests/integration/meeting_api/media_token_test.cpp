/*
 * Checks the join token against a running media server process instead of decoding it in the test.
 * A helper starts that process, reads from its output the address it listens on, and later asks it
 * over HTTP whether a token may join. The test points the API test server at this address, joins
 * once with the matching secret and once with a different one, and compares the two HTTP statuses.
 * An empty address means no media server came up, and the test stops there before it joins.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUrlQuery>

#include "features/meeting/services/meeting_api.h"
#include "tests/integration/meeting_api/meeting_api_fixture.h"
#include "tests/support/missing_service.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::await;

constexpr int kStartTimeoutMs = 10000;
constexpr auto kMediaKey = "meet-key";
constexpr auto kMediaSecret = "meet-secret-0123456789abcdef";

// The media test server on a free loopback port with this test's key pair.
class Sfu {
public:
    // Leaves address_ empty when QUENLO_TEST_SFU is not defined or no address is read in time,
    // which is what the test looks at before it goes on.
    Sfu() {
#ifdef QUENLO_TEST_SFU
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SFU_API_KEY"), QString::fromLatin1(kMediaKey));
        env.insert(QStringLiteral("SFU_API_SECRET"), QString::fromLatin1(kMediaSecret));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(testing_support::buildPath(QUENLO_TEST_SFU),
                       {"serve", "-listen", "127.0.0.1:0", "-exit-with-stdin"});
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        // Once the process runs, waitForStarted() returns at once. It returns false after a failed
        // start or an early exit, so the loop ends then instead of using up the 10 s.
        while (process_.waitForStarted(kStartTimeoutMs) && timer.elapsed() < kStartTimeoutMs) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
            const qsizetype at = out.indexOf("SFU_LISTENING ");
            const qsizetype end = out.indexOf('\n', at);
            if (at >= 0 && end > at) {
                address_ = QString::fromLatin1(out.mid(at + 14, end - at - 14)).trimmed();
                return;
            }
        }
#endif
    }
    ~Sfu() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();  // -exit-with-stdin
        // A process that ignores the closed input for 3 s is killed, and the last wait lets it
        // finish before process_ is destroyed.
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }

    QString address() const {
        return address_;
    }
    // The body of the last validation answer (why a token was refused).
    QString lastAnswer() const {
        return lastAnswer_;
    }

    // The media server's own answer to whether |token| may join.
    int validate(const QString& token) {
        QUrl url(QStringLiteral("http://") + address_ + QStringLiteral("/rtc/validate"));
        url.setQuery(QUrlQuery{{QStringLiteral("access_token"), token}});
        QNetworkRequest request(url);
        // Ends a stalled request, so that finished() is emitted and the loop below cannot wait
        // forever.
        request.setTransferTimeout(kStartTimeoutMs);
        QNetworkReply* reply = nam_.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Without an HTTP response the attribute is empty and the status becomes 0, which matches
        // neither 200 nor 401.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        lastAnswer_ = QString::fromUtf8(reply->readAll()).trimmed();
        reply->deleteLater();
        return status;
    }

private:
    QProcess process_;
    QString address_;
    QString lastAnswer_;
    QNetworkAccessManager nam_;
};

// The join reply's token is one the media server itself accepts, and only with its own secret.
TEST_F(MeetingServerTest, TheMediaServerAcceptsTheJoinToken) {
    Sfu sfu;
    if (sfu.address().isEmpty()) QUENLO_MISSING("the media test server (not built, or not started in 10 s)");
    MeetingApi api(*dio_);

    server_.setMediaRoom({QStringLiteral("ws://") + sfu.address(), QString::fromLatin1(kMediaKey),
                          QString::fromLatin1(kMediaSecret)});
    const auto joined = await(api.joinMeeting(open_, std::nullopt));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->livekitUrl, QStringLiteral("ws://") + sfu.address());
    EXPECT_EQ(sfu.validate(joined->livekitToken), 200) << sfu.lastAnswer().toStdString();

    // The address and key stay the same, so the secret is the one setting that differs between the
    // accepted and the refused token.
    server_.setMediaRoom({QStringLiteral("ws://") + sfu.address(), QString::fromLatin1(kMediaKey),
                          QStringLiteral("another-secret-of-enough-length")});
    ASSERT_TRUE(await(api.leaveMeeting(open_)));
    const auto forged = await(api.joinMeeting(open_, std::nullopt));
    ASSERT_TRUE(forged);
    EXPECT_EQ(sfu.validate(forged->livekitToken), 401);
}

}  // namespace
}  // namespace app::testing
